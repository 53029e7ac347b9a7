#include "kernel/FTCPPackageMap.h"

CFTCPPackageMap& CFTCPPackageMap::GetInstance() {
    // Filled on first use rather than by a static object: in a static library
    // an object nothing refers to would not be linked in at all.
    static CFTCPPackageMap map;
    static const bool registered = [] {
        const auto table = GetFTCPPackageTable();
        map.Register(table.data(), static_cast<int>(table.size()));
        return true;
    }();
    (void)registered;
    return map;
}

CFTCPPackageMap::CFTCPPackageMap() {
    for (auto& head : m_pBuckets) head = nullptr;
}

CFTCPPackageMap::~CFTCPPackageMap() = default;

CFTCPPackageMap::THashNode* CFTCPPackageMap::NewNode() {
    if (m_nUsedInLastBlock == kBlockNodes) {
        m_Blocks.push_back(std::make_unique<THashNode[]>(kBlockNodes));
        m_nUsedInLastBlock = 0;
    }
    return &m_Blocks.back()[m_nUsedInLastBlock++];
}

void CFTCPPackageMap::Register(const TFTCPPackageDesc* descs, int n) {
    for (int i = 0; i < n; ++i) {
        THashNode* node = NewNode();
        THashNode*& head = m_pBuckets[descs[i].m_nTid % kBuckets];
        *node = {descs[i].m_nTid, &descs[i], head};
        head = node;
    }
}

const TFTCPPackageDesc* CFTCPPackageMap::Find(unsigned int tid) const noexcept {
    for (const THashNode* node = m_pBuckets[tid % kBuckets]; node; node = node->m_pNext)
        if (node->m_nKey == tid) return node->m_pValue;
    return nullptr;
}
