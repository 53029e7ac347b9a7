#pragma once
// Records known only by their descriptor: a zeroed record of any field
// class, and the text match a query's filled-in members make.

#include <cstddef>
#include <memory>

#include "records/FieldDesc.h"

struct TReceivedPackage;

class CAnyRecord {
  public:
    // A zeroed, suitably aligned record of the descriptor.
    explicit CAnyRecord(const TFieldDesc* desc);
    void* Get() noexcept { return m_Words.get(); }
    // Decodes the package's first field of the descriptor's fid into the
    // record; false (the record left zero) when it has none.
    bool DecodeFrom(const TReceivedPackage& package);

  private:
    const TFieldDesc* m_pDesc;
    std::unique_ptr<std::max_align_t[]> m_Words;
};

// True when every text member the query fills in that the record also has
// holds the same text in the record.
bool QueryMatches(const TFieldDesc* queryDesc, const void* query, const TFieldDesc* recordDesc,
                  const void* record);
