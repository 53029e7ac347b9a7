// The unrolled whole-field codec against the member loop, for every
// descriptor of the catalogue, on full, short and over-long fields.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "records/FieldCatalogue.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Bytes a record of this class spans, up to the end of its last member.
std::size_t RecordSpan(const TFieldDesc& desc) {
    std::size_t end = 0;
    for (int i = 0; i < desc.m_nMemberCount; ++i) {
        const TFieldMember& m = desc.m_pMembers[i];
        end = std::max(end, static_cast<std::size_t>(m.m_nPosition +
                                                     FieldMemberMemorySize(m.m_nType, m.m_nSize)));
    }
    return end;
}

Bytes Noise(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    Bytes out(n);
    for (auto& b : out) b = static_cast<unsigned char>(gen());
    return out;
}

// The same descriptor without the unrolled functions: the codec then walks
// the member table.
TFieldDesc LoopOnly(const TFieldDesc& desc) {
    TFieldDesc loop = desc;
    loop.m_pEncodeWhole = nullptr;
    loop.m_pDecodeWhole = nullptr;
    return loop;
}

class WholeFieldCodec : public ::testing::TestWithParam<const TFieldDesc*> {};

TEST_P(WholeFieldCodec, EncodesAsTheMemberLoop) {
    const TFieldDesc& desc = *GetParam();
    const TFieldDesc loop = LoopOnly(desc);
    EXPECT_EQ(desc.m_pEncodeWhole != nullptr, desc.m_nMemberCount > 0);

    // Slack behind the record and the field shows nothing is read or
    // written outside them.
    const Bytes record = Noise(RecordSpan(desc) + 16, desc.m_nFid * 31u + desc.m_nStreamSize);
    Bytes whole(desc.m_nStreamSize + 16u, 0xEE);
    Bytes walked(whole);
    TFieldDesc::StructToStream(&desc, record.data(), reinterpret_cast<char*>(whole.data()));
    TFieldDesc::StructToStream(&loop, record.data(), reinterpret_cast<char*>(walked.data()));
    EXPECT_EQ(whole, walked);
}

TEST_P(WholeFieldCodec, DecodesAsTheMemberLoopAtEveryLength) {
    const TFieldDesc& desc = *GetParam();
    const TFieldDesc loop = LoopOnly(desc);
    EXPECT_EQ(desc.m_pDecodeWhole != nullptr, desc.m_nMemberCount > 0);

    const int size = desc.m_nStreamSize;
    const Bytes wire = Noise(size + 8u, desc.m_nFid * 17u + 5u);
    // A reused record full of old bytes: untouched members and the
    // terminators written behind texts both show in the comparison.
    const Bytes old = Noise(RecordSpan(desc) + 16, desc.m_nFid * 13u + 1u);
    for (int available = -1; available <= size + 8; ++available) {
        Bytes whole(old), walked(old);
        TFieldDesc::StreamToStruct(&desc, whole.data(), reinterpret_cast<const char*>(wire.data()),
                                   available);
        TFieldDesc::StreamToStruct(&loop, walked.data(), reinterpret_cast<const char*>(wire.data()),
                                   available);
        ASSERT_EQ(whole, walked) << "available " << available;
    }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, WholeFieldCodec,
                         ::testing::ValuesIn(GetFieldCatalogue().begin(),
                                             GetFieldCatalogue().end()),
                         [](const ::testing::TestParamInfo<const TFieldDesc*>& info) {
                             return std::string(info.param->m_szName);
                         });

}  // namespace
