#pragma once
// Base of the field wrappers: a record together with the descriptor of its
// class. The generated CFld classes derive from it and own the record.

#include "records/FieldDesc.h"

class CFldBase {
  public:
    const TFieldDesc* GetFieldDesc() const noexcept { return m_pFieldDesc; }
    int GetFid() const noexcept {
        return m_pFieldDesc ? static_cast<int>(m_pFieldDesc->m_nFid) : -1;
    }
    void* GetRecord() noexcept { return m_pRecord; }
    const void* GetRecord() const noexcept { return m_pRecord; }

  protected:
    CFldBase(const TFieldDesc* desc, void* record) noexcept
        : m_pFieldDesc(desc), m_pRecord(record) {}
    ~CFldBase() = default;
    // The record pointer refers into the derived object: a copy must not
    // take it over, so the wrappers copy their records themselves.
    CFldBase(const CFldBase&) = delete;
    CFldBase& operator=(const CFldBase&) = delete;

  private:
    const TFieldDesc* m_pFieldDesc;
    void* m_pRecord;
};
