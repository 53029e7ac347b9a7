#pragma once
// One FTCP package the front sends: its header and its body of fields, and
// the FMP frame that carries it.

#include <string>

#include "kernel/FTCPPackage.h"
#include "records/FieldDesc.h"
#include "records/FldBase.h"
#include "records/KernelRecords.h"

class COutPackage {
  public:
    COutPackage() { Prepare(0, 1, 0, 'S'); }

    // Starts a new package: header zeroed, Version 'F', no fields.
    void Prepare(unsigned int tid, unsigned short series, int sequenceNo, char chain);

    TFTCPHeader& Header() noexcept { return m_Header; }
    const TFTCPHeader& Header() const noexcept { return m_Header; }

    // Appends one field at its full stream size. False (and nothing added)
    // when body + field + 64 would pass 4096, the limit our peers keep too.
    bool AddField(const TFieldDesc* desc, const void* record);
    bool AddField(const CFldBase& field) {
        return AddField(field.GetFieldDesc(), field.GetRecord());
    }
    // Room for one more field of this descriptor.
    bool HasRoomFor(const TFieldDesc* desc) const noexcept;

    const std::string& Body() const noexcept { return m_Body; }
    void SetBody(const std::string& body, unsigned short fieldCount);

    // Appends the whole frame: FMP header, FTCP header, body. ContentLength
    // is the body length plus `contentLengthError` (0 for a sound package).
    void AppendFrame(std::string& out, int contentLengthError = 0) const;

    // The instrument a quote package is about: only its subscribers get it.
    // Empty for every other package.
    std::string m_Contract;

  private:
    TFTCPHeader m_Header;
    std::string m_Body;
};
