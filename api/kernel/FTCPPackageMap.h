#pragma once
// The description of every FTCP package type and the map that finds it by tid.

#include <memory>
#include <span>
#include <vector>

#include "records/FieldDesc.h"

// One row of the package table: a tid, the descriptors of the fields its body
// carries (in body order) and its display name (GBK).
struct TFTCPPackageDesc {
    static constexpr int kMaxFields = 10;

    unsigned int m_nTid;
    const TFieldDesc* m_pFieldDesc[kMaxFields];  // the first m_nFieldCount are used
    unsigned int m_nFieldCount;
    const char* m_szName;
};

// The package table, in its stored order. Constant data.
std::span<const TFTCPPackageDesc> GetFTCPPackageTable() noexcept;

// Tid to description, chained in 769 buckets. The process has one, filled
// with the package table when it is first asked for; it is only read after
// that. Registering more rows is for the thread that owns the map alone.
class CFTCPPackageMap {
  public:
    static constexpr unsigned int kBuckets = 769;

    // The process-wide map, with the package table registered.
    static CFTCPPackageMap& GetInstance();

    CFTCPPackageMap();
    ~CFTCPPackageMap();
    CFTCPPackageMap(const CFTCPPackageMap&) = delete;
    CFTCPPackageMap& operator=(const CFTCPPackageMap&) = delete;

    // Files each description under its tid; a later row of the same tid
    // hides the earlier one. Only the addresses are kept.
    void Register(const TFTCPPackageDesc* descs, int n);

    // The description of tid, or null.
    const TFTCPPackageDesc* Find(unsigned int tid) const noexcept;

  private:
    struct THashNode {
        unsigned int m_nKey;
        const TFTCPPackageDesc* m_pValue;
        THashNode* m_pNext;
    };
    static constexpr int kBlockNodes = 128;

    THashNode* NewNode();

    THashNode* m_pBuckets[kBuckets];
    std::vector<std::unique_ptr<THashNode[]>> m_Blocks;  // nodes never move
    int m_nUsedInLastBlock = kBlockNodes;
};
