// The compiled catalogue against what the protocol states about it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "records/FieldCatalogue.h"

namespace {

using Bytes = std::vector<unsigned char>;

// One hand-written row of the table below. The numbers repeat what the protocol states instead of
// being computed from the descriptors, so a slip in a descriptor shows up as a mismatch. A new
// record needs a row here as well as its place in the catalogue.
struct StatedSize {
    const TFieldDesc* desc;
    const char* name;
    // Not a unique key: both headers carry 0, and CFTCPVarLengthField and CFldRspMsg share 1. The
    // test therefore tells rows apart by descriptor address.
    unsigned fid;
    int members;
    // Packed size on the wire, without the padding a struct may have in memory. TFTCPHeader has 45
    // here because the reserved byte that closes the 46-byte package header is not one of its
    // members.
    int bytes;
};

// Fid, member count and bytes on the wire of every descriptor, as stated.
const StatedSize kStated[] = {
    {&TFMPHeader::m_Desc, "TFMPHeader", 0, 3, 4},
    {&TFTCPHeader::m_Desc, "TFTCPHeader", 0, 12, 45},
    {&CFTCPVarLengthField::m_Desc, "CFTCPVarLengthField", 1, 0, 0},
    {&CFldRspMsg::m_Desc, "CFldRspMsg", 1, 4, 64},
    {&CFldClient::m_Desc, "CFldClient", 2, 6, 107},
    {&CFldOrder::m_Desc, "CFldOrder", 3, 37, 427},
    {&CFldOrderStatus::m_Desc, "CFldOrderStatus", 4, 45, 511},
    {&CFldMatch::m_Desc, "CFldMatch", 5, 26, 499},
    {&CFldPosi::m_Desc, "CFldPosi", 6, 46, 290},
    {&CFldQuot::m_Desc, "CFldQuot", 7, 50, 425},
    {&CFldOptPara::m_Desc, "CFldOptPara", 10, 8, 129},
    {&CFldClearPrice::m_Desc, "CFldClearPrice", 11, 5, 98},
    {&CFldVarietyQryReq::m_Desc, "CFldVarietyQryReq", 12, 3, 22},
    {&CFldFtrVariety::m_Desc, "CFldFtrVariety", 13, 17, 124},
    {&CFldOptVariety::m_Desc, "CFldOptVariety", 14, 14, 91},
    {&CFldContractQryReq::m_Desc, "CFldContractQryReq", 15, 4, 83},
    {&CFldFtrContract::m_Desc, "CFldFtrContract", 16, 34, 365},
    {&CFldOptContract::m_Desc, "CFldOptContract", 17, 19, 285},
    {&CFldArbiContract::m_Desc, "CFldArbiContract", 18, 9, 127},
    {&CFldArbiLeg::m_Desc, "CFldArbiLeg", 19, 4, 86},
    {&CFldDissemination::m_Desc, "CFldDissemination", 20, 3, 7},
    {&CFldTraderLoginReq::m_Desc, "CFldTraderLoginReq", 21, 10, 103},
    {&CFldTraderLoginRsp::m_Desc, "CFldTraderLoginRsp", 22, 13, 145},
    {&CFldTraderLogoutReq::m_Desc, "CFldTraderLogoutReq", 23, 3, 25},
    {&CFldTraderLogoutRsp::m_Desc, "CFldTraderLogoutRsp", 24, 3, 25},
    {&CFldTraderPwdUpdReq::m_Desc, "CFldTraderPwdUpdReq", 25, 5, 45},
    {&CFldMemberCapQryReq::m_Desc, "CFldMemberCapQryReq", 26, 2, 9},
    {&CFldMemberCap::m_Desc, "CFldMemberCap", 27, 31, 239},
    {&CFldMemberPosiQryReq::m_Desc, "CFldMemberPosiQryReq", 28, 6, 111},
    {&CFldClientQryReq::m_Desc, "CFldClientQryReq", 29, 3, 25},
    {&CFldClientPosiQryReq::m_Desc, "CFldClientPosiQryReq", 30, 7, 127},
    {&CFldOrderQryReq::m_Desc, "CFldOrderQryReq", 32, 14, 168},
    {&CFldMatchQryReq::m_Desc, "CFldMatchQryReq", 33, 9, 208},
    {&CFldQuotQryReq::m_Desc, "CFldQuotQryReq", 34, 4, 83},
    {&CFldContractStatus::m_Desc, "CFldContractStatus", 35, 4, 92},
    {&CFldBulletinBoard::m_Desc, "CFldBulletinBoard", 36, 11, 834},
    {&CFldArbiRuleReq::m_Desc, "CFldArbiRuleReq", 38, 3, 15},
    {&CFldArbiRule::m_Desc, "CFldArbiRule", 39, 11, 51},
    {&CFldMktStatus::m_Desc, "CFldMktStatus", 41, 8, 106},
    {&CFldOrderAction::m_Desc, "CFldOrderAction", 42, 11, 168},
    {&CFldMktQryReq::m_Desc, "CFldMktQryReq", 43, 2, 11},
    {&CFldMktStatusQryReq::m_Desc, "CFldMktStatusQryReq", 44, 2, 11},
    {&CFldMkt::m_Desc, "CFldMkt", 45, 5, 94},
    {&CArbiFldQuot::m_Desc, "CArbiFldQuot", 46, 37, 309},
    {&CFldTraderCreditQryReq::m_Desc, "CFldTraderCreditQryReq", 50, 3, 25},
    {&CFldTraderCredit::m_Desc, "CFldTraderCredit", 51, 4, 33},
    {&CFldCltAccountID::m_Desc, "CFldCltAccountID", 52, 3, 30},
    {&CFldAccountCap::m_Desc, "CFldAccountCap", 53, 33, 263},
    {&CFldCltPosi::m_Desc, "CFldCltPosi", 54, 54, 368},
    {&CFldAccountCapQryReq::m_Desc, "CFldAccountCapQryReq", 55, 3, 30},
    {&CFldCltPosiQryReq::m_Desc, "CFldCltPosiQryReq", 56, 4, 110},
    {&CFldMBLQuotReq::m_Desc, "CFldMBLQuotReq", 57, 4, 162},
    {&CFldMBLQuotData::m_Desc, "CFldMBLQuotData", 58, 5, 94},
    {&CFldInMoney::m_Desc, "CFldInMoney", 59, 11, 91},
    {&CFldInMoneyRcdReq::m_Desc, "CFldInMoneyRcdReq", 60, 4, 34},
    {&CFldSendMessage::m_Desc, "CFldSendMessage", 61, 8, 649},
    {&CFldReqInstrumentMarginRate::m_Desc, "CFldReqInstrumentMarginRate", 62, 4, 95},
    {&CFldRspInstrumentMarginRate::m_Desc, "CFldRspInstrumentMarginRate", 63, 9, 128},
    {&CFldInitDataReq::m_Desc, "CFldInitDataReq", 64, 2, 9},
    {&CFldUserInitData::m_Desc, "CFldUserInitData", 65, 9, 89},
    {&CFldRateInitData::m_Desc, "CFldRateInitData", 66, 8, 126},
    {&CFldInitDataEnd::m_Desc, "CFldInitDataEnd", 67, 2, 9},
    {&CFldCCLoginStatusReq::m_Desc, "CFldCCLoginStatusReq", 69, 2, 17},
    {&CFldCCLoginStatusRsp::m_Desc, "CFldCCLoginStatusRsp", 70, 10, 89},
    {&CFldGateLoginExStatusReq::m_Desc, "CFldGateLoginExStatusReq", 71, 2, 9},
    {&CFldGateLoginExStatusRsp::m_Desc, "CFldGateLoginExStatusRsp", 72, 14, 163},
    {&CFldGateTradeStatusRsp::m_Desc, "CFldGateTradeStatusRsp", 73, 6, 53},
    {&CFldUserLoginGateStatusReq::m_Desc, "CFldUserLoginGateStatusReq", 74, 3, 25},
    {&CFldUserLoginGateStatusRsp::m_Desc, "CFldUserLoginGateStatusRsp", 75, 10, 89},
    {&CFldSetUserStatus::m_Desc, "CFldSetUserStatus", 76, 5, 42},
    {&CFldBisEntity::m_Desc, "CFldBisEntity", 77, 85, 1037},
    {&CFldCensorConfigItem::m_Desc, "CFldCensorConfigItem", 78, 50, 348},
    {&CFldCensorStatusItem::m_Desc, "CFldCensorStatusItem", 79, 31, 246},
    {&CFldReqInstrumentCommissionRate::m_Desc, "CFldReqInstrumentCommissionRate", 80, 3, 94},
    {&CFldRspInstrumentCommissionRate::m_Desc, "CFldRspInstrumentCommissionRate", 81, 9, 142},
    {&CFldDeferDeliveryQuot::m_Desc, "CFldDeferDeliveryQuot", 82, 5, 96},
    {&CFldUnknown::m_Desc, "CFldUnknown", 83, 4, 68},
    {&CFldReqCustInfo::m_Desc, "CFldReqCustInfo", 84, 1, 13},
    {&CFldRspCustInfo::m_Desc, "CFldRspCustInfo", 85, 21, 551},
    {&CFldLoginCommand::m_Desc, "CFldLoginCommand", 86, 4, 35},
    {&CFldTradeingParams::m_Desc, "CFldTradeingParams", 87, 6, 25},
    {&CFldQueryUserMapRecords::m_Desc, "CFldQueryUserMapRecords", 88, 1, 255},
    {&CFldDeferFeeRateUpdate::m_Desc, "CFldDeferFeeRateUpdate", 89, 4, 97},
    {&CFldDeferFeeRate::m_Desc, "CFldDeferFeeRate", 96, 5, 98},
    {&CFldDeferMidMatch::m_Desc, "CFldDeferMidMatch", 97, 16, 300},
    {&CFldCancelAllOrders::m_Desc, "CFldCancelAllOrders", 98, 4, 41},
    {&CFldRFQ::m_Desc, "CFldRFQ", 99, 8, 143},
    {&CFldRFQMM::m_Desc, "CFldRFQMM", 100, 6, 115},
    {&CFldSpdApply::m_Desc, "CFldSpdApply", 101, 13, 256},
    {&CFldQryReqSpdApply::m_Desc, "CFldQryReqSpdApply", 102, 4, 41},
    {&CFldQryRspSpdApply::m_Desc, "CFldQryRspSpdApply", 103, 16, 319},
    {&CFldRFQOrder::m_Desc, "CFldRFQOrder", 104, 39, 373},
    {&CFldCombPositionLegDetail::m_Desc, "CFldCombPositionLegDetail", 105, 18, 405},
};

// Checks in both directions: each row against its descriptor, then the set of descriptors in the
// table against the catalogue. A record added on one side alone fails the test.
TEST(FieldCatalogue, StatedFidsSizesAndMemberCounts) {
    std::set<const TFieldDesc*> listed;
    for (const StatedSize& s : kStated) {
        SCOPED_TRACE(s.name);
        EXPECT_STREQ(s.desc->m_szName, s.name);
        EXPECT_EQ(s.desc->m_nFid, s.fid);
        EXPECT_EQ(s.desc->m_nMemberCount, s.members);
        EXPECT_EQ(s.desc->m_nStreamSize, s.bytes);
        listed.insert(s.desc);
    }
    // The listing the tools and tests walk holds each descriptor once.
    const auto all = GetFieldCatalogue();
    // Comparing sets finds missing and surplus descriptors but hides repeats, because a set
    // collapses them. The size check on the next line finds those: a descriptor listed twice
    // leaves the sets equal but makes the catalogue one entry longer.
    EXPECT_EQ(std::set<const TFieldDesc*>(all.begin(), all.end()), listed);
    EXPECT_EQ(all.size(), listed.size());
}

// Pins the tail of the login reply. Info starts at 105 and takes 40 bytes, which gives the 145
// bytes stated for the whole field, so a member inserted before it or a changed width is noticed.
TEST(FieldCatalogue, LoginReplyEndsWithInfo) {
    const TFieldDesc& d = CFldTraderLoginRsp::m_Desc;
    // Indexing with count - 1 needs at least one member. That holds for the login reply with its
    // 13, but would not for CFTCPVarLengthField, which has none.
    const TFieldMember& last = d.m_pMembers[d.m_nMemberCount - 1];
    EXPECT_STREQ(last.m_szName, "Info");
    EXPECT_EQ(last.m_nStreamOffset, 105);
    EXPECT_EQ(last.m_nSize, 40);
}

// The package log masks these members; no other member may be masked.
TEST(FieldCatalogue, PasswordMembersAreFlagged) {
    // Whole names, compared with case. A member flagged under a new name must have that name added
    // here, or the comparison below fails.
    const std::set<std::string> passwords{"Pwd", "Password", "OldPwd", "NewPwd"};
    int flagged = 0;
    for (const TFieldDesc* d : GetFieldCatalogue())
        for (int i = 0; i < d->m_nMemberCount; ++i) {
            const TFieldMember& m = d->m_pMembers[i];
            // Equality works both ways: a listed name without the flag fails, and so does a flag
            // on a name that is not listed.
            EXPECT_EQ(m.m_bPassword, passwords.count(m.m_szName) == 1)
                << d->m_szName << "." << m.m_szName;
            flagged += m.m_bPassword;
        }
    // Without this the test would also pass on an empty catalogue, or on one where neither the
    // names nor the flags occur, since the loop would then find nothing to object to.
    EXPECT_GT(flagged, 0);
    // Checks the password change request by position, independent of the name list: zero-based
    // indexes 3 and 4 are the last two of its five members.
    const TFieldDesc& pwdUpd = CFldTraderPwdUpdReq::m_Desc;
    EXPECT_TRUE(pwdUpd.m_pMembers[3].m_bPassword);
    EXPECT_TRUE(pwdUpd.m_pMembers[4].m_bPassword);
}

// Fills every member of a record image with a value at the edge of its type
// that also depends on the member's index, so that swapped members show.
enum class Edge { High, Low, Odd };

// Writes at m_nPosition, the member's place in the struct in memory, not at its stream offset.
// Nothing checks bounds, so the caller's buffer must hold the whole record. Padding between
// members is left as the caller set it.
void FillMembers(const TFieldDesc& d, unsigned char* record, Edge edge) {
    for (int i = 0; i < d.m_nMemberCount; ++i) {
        const TFieldMember& m = d.m_pMembers[i];
        unsigned char* at = record + m.m_nPosition;
        switch (m.m_nType) {
            case FT_TEXT: {
                // Full width, GBK lead bytes or printable ASCII, never a terminator.
                const unsigned char base = edge == Edge::High  ? 0x81
                                           : edge == Edge::Low ? 0x21
                                                               : 0xD0;
                // The remainder runs from 0 to 45, so High stays within 0x81 to 0xAE, Low within
                // 0x21 to 0x4E and Odd within 0xD0 to 0xFD; no byte can become 0 or overflow. With
                // Low, member 2 starts at 0x23 and returns to 0x21 at k = 44.
                for (int k = 0; k < m.m_nSize; ++k)
                    at[k] = static_cast<unsigned char>(base + (i + k) % 0x2E);
                break;
            }
            // High and Low give each 16-bit member the same limit, so Odd is the edge that tells
            // two of them apart: -1 for member 0, -2 for member 1.
            case FT_INT16: {
                const std::int16_t v = edge == Edge::High ? std::numeric_limits<std::int16_t>::max()
                                       : edge == Edge::Low
                                           ? std::numeric_limits<std::int16_t>::min()
                                           : static_cast<std::int16_t>(-1 - i);
                // The record is a plain byte array, so values are copied in instead of stored
                // through a cast pointer. The literal widths here and below must match m_nSize of
                // the type.
                std::memcpy(at, &v, 2);
                break;
            }
            case FT_INT32: {
                // High and Low step inward from the limits, so adding the index cannot overflow.
                // Odd is -0x01020304 for member 0 and -0x02040608 for member 1. The product fits
                // an int up to a factor of 127; the largest record has 85 members, but one with
                // 128 would overflow.
                const std::int32_t v =
                    edge == Edge::High  ? std::numeric_limits<std::int32_t>::max() - i
                    : edge == Edge::Low ? std::numeric_limits<std::int32_t>::min() + i
                                        : -0x01020304 * (i + 1);
                std::memcpy(at, &v, 4);
                break;
            }
            // High stays finite, and Low uses the smallest subnormals, which a conversion through
            // another format could flush to zero. Odd cycles through NaN, negative zero and a
            // plain fraction: members 0, 1 and 2 get NaN, -0.0 and -0.2.
            case FT_DOUBLE: {
                double v;
                if (edge == Edge::High)
                    v = std::numeric_limits<double>::max() / (i + 1);
                else if (edge == Edge::Low)
                    v = -std::numeric_limits<double>::denorm_min() * (i + 1);
                else
                    v = i % 3 == 0   ? std::numeric_limits<double>::quiet_NaN()
                        : i % 3 == 1 ? -0.0
                                     : -1.0 / (i + 3);
                std::memcpy(at, &v, 8);
                break;
            }
            default:
                // FAIL returns from this function only. The test is marked as failed, but the
                // caller carries on with the remaining members unfilled.
                FAIL() << "unexpected type code " << m.m_nType;
        }
    }
}

// Joins the members' raw bytes in descriptor order and leaves out padding, which does not travel
// on the wire. Comparing bytes also suits the Odd doubles: NaN is unequal to itself as a value,
// and -0.0 would pass for 0.0.
Bytes MemberBytes(const TFieldDesc& d, const unsigned char* record) {
    Bytes out;
    for (int i = 0; i < d.m_nMemberCount; ++i) {
        const TFieldMember& m = d.m_pMembers[i];
        out.insert(out.end(), record + m.m_nPosition, record + m.m_nPosition + m.m_nSize);
    }
    return out;
}

// Path for each record and edge: original is encoded to first, first is decoded to decoded, and
// that is encoded again to second. A record without members passes through with size 0, leaving
// just the guard bytes to check.
TEST(FieldCatalogue, EveryRecordRoundTripsAtTheEdges) {
    for (const TFieldDesc* d : GetFieldCatalogue()) {
        for (Edge edge : {Edge::High, Edge::Low, Edge::Odd}) {
            SCOPED_TRACE(std::string(d->m_szName) + " edge " +
                         std::to_string(static_cast<int>(edge)));
            // Zeroed, so a member the decoder skips differs from the filled original. 2048 bytes
            // must exceed the largest struct, whose wire size is already 1037 before any padding;
            // alignment of 8 suits the doubles.
            alignas(8) unsigned char original[2048] = {};
            alignas(8) unsigned char decoded[2048] = {};
            FillMembers(*d, original, edge);

            const int size = d->m_nStreamSize;
            // Eight guard bytes of 0xEE follow the field; the loop after encoding finds any that
            // were overwritten.
            Bytes first(size + 8, 0xEE), second(size + 8, 0xEE);
            TFieldDesc::StructToStream(d, original, reinterpret_cast<char*>(first.data()));
            for (int k = size; k < size + 8; ++k)
                ASSERT_EQ(first[k], 0xEE) << "wrote behind the field";

            TFieldDesc::StreamToStruct(d, decoded, reinterpret_cast<const char*>(first.data()),
                                       size);
            TFieldDesc::StructToStream(d, decoded, reinterpret_cast<char*>(second.data()));
            EXPECT_EQ(first, second);
            // Needed besides the stream comparison: a member that the encoder leaves out would be
            // missing from both streams alike, and they would still match.
            EXPECT_EQ(MemberBytes(*d, original), MemberBytes(*d, decoded));

            // Numbers go out high byte first.
            for (int i = 0; i < d->m_nMemberCount; ++i) {
                // A round trip alone cannot show the byte order, because encoder and decoder could
                // be wrong in the same way. The reversed index assumes a little-endian host: for a
                // 4-byte number, wire byte 0 is compared with memory byte 3.
                const TFieldMember& m = d->m_pMembers[i];
                if (m.m_nType == FT_TEXT) continue;
                for (int k = 0; k < m.m_nSize; ++k)
                    ASSERT_EQ(first[m.m_nStreamOffset + k],
                              original[m.m_nPosition + m.m_nSize - 1 - k])
                        << m.m_szName;
            }
        }
    }
}

// Pairs whose longer record begins with every member of the shorter one:
// the head of the longer field decodes into the shorter wrapper alike.
struct PrefixPair {
    const TFieldDesc* shorter;
    const TFieldDesc* longer;
};
// Sizes may be equal, as for the logout pair with 25 bytes each, so the test asks for
// less-or-equal, not less.
const PrefixPair kPrefixPairs[] = {
    {&CFldOrder::m_Desc, &CFldOrderStatus::m_Desc},
    {&CFldSpdApply::m_Desc, &CFldQryRspSpdApply::m_Desc},
    {&CFldReqInstrumentMarginRate::m_Desc, &CFldRspInstrumentMarginRate::m_Desc},
    {&CFldReqInstrumentCommissionRate::m_Desc, &CFldRspInstrumentCommissionRate::m_Desc},
    {&CFldTraderLogoutReq::m_Desc, &CFldTraderLogoutRsp::m_Desc},
};

TEST(FieldCatalogue, PrefixPairsDecodeAlike) {
    for (const PrefixPair& p : kPrefixPairs) {
        SCOPED_TRACE(p.longer->m_szName);
        ASSERT_LE(p.shorter->m_nStreamSize, p.longer->m_nStreamSize);
        // Stops at the shorter record's count; what the longer one adds behind that is free to
        // differ.
        for (int i = 0; i < p.shorter->m_nMemberCount; ++i) {
            EXPECT_STREQ(p.shorter->m_pMembers[i].m_szName, p.longer->m_pMembers[i].m_szName);
            EXPECT_EQ(p.shorter->m_pMembers[i].m_nType, p.longer->m_pMembers[i].m_nType);
            EXPECT_EQ(p.shorter->m_pMembers[i].m_nSize, p.longer->m_pMembers[i].m_nSize);
        }
        alignas(8) unsigned char longRecord[2048] = {};
        FillMembers(*p.longer, longRecord, Edge::Odd);
        Bytes longWire(p.longer->m_nStreamSize);
        TFieldDesc::StructToStream(p.longer, longRecord, reinterpret_cast<char*>(longWire.data()));

        // Once cut to the shorter size, once whole: the extra bytes are ignored.
        for (int available : {int(p.shorter->m_nStreamSize), int(p.longer->m_nStreamSize)}) {
            alignas(8) unsigned char shortRecord[2048] = {};
            // The buffer holds the longer field both times; just the stated length changes. For
            // CFldOrder that is 427, then 511.
            TFieldDesc::StreamToStruct(p.shorter, shortRecord,
                                       reinterpret_cast<const char*>(longWire.data()), available);
            Bytes shortWire(p.shorter->m_nStreamSize);
            TFieldDesc::StructToStream(p.shorter, shortRecord,
                                       reinterpret_cast<char*>(shortWire.data()));
            // Encoding the short record again and comparing with the head of the long wire covers
            // values and offsets together, with no need to list members.
            EXPECT_EQ(shortWire,
                      Bytes(longWire.begin(), longWire.begin() + p.shorter->m_nStreamSize));
        }
    }

    // The same through the wrappers, member by member.
    CFldOrderStatus status;
    // 3650.5 has an exact binary form, so the later comparison needs no tolerance. The negative
    // quantity shows that the sign survives.
    status.m_Record.Price = 3650.5;
    status.m_Record.Qty = -3;
    status.m_Record.QtyRemain = 7;
    std::strcpy(status.m_Record.ContractID, "au2612");
    std::strcpy(status.m_Record.CancelTime, "10:11:12");
    Bytes wire(511);
    TFieldDesc::StructToStream(&CFldOrderStatus::m_Desc, &status.m_Record,
                               reinterpret_cast<char*>(wire.data()));
    CFldOrder order;
    // 427 is the CFldOrder size, so the decoder is told about the head of the 511 bytes only.
    TFieldDesc::StreamToStruct(&CFldOrder::m_Desc, &order.m_Record,
                               reinterpret_cast<const char*>(wire.data()), 427);
    EXPECT_EQ(order.m_Record.Price, 3650.5);
    EXPECT_EQ(order.m_Record.Qty, -3);
    EXPECT_EQ(order.m_Record.QtyRemain, 7);
    EXPECT_STREQ(order.m_Record.ContractID, "au2612");
}

// The two names differ only in the case of the last letter. Distinct texts at distinct offsets
// show that neither member has taken the other's place, first on the wire and then after decoding.
TEST(FieldCatalogue, VarietyIdAndVarietyIDStayApart) {
    CFldOptContract c;
    std::strcpy(c.m_Record.VarietyID, "AU_UPPER");
    std::strcpy(c.m_Record.VarietyId, "au_lower");
    Bytes wire(285);
    TFieldDesc::StructToStream(&CFldOptContract::m_Desc, &c.m_Record,
                               reinterpret_cast<char*>(wire.data()));
    EXPECT_EQ(std::string(wire.begin() + 170, wire.begin() + 178),
              "AU_UPPER");  // after StrikePrice
    // The member starts at 265 and the field ends at 285, which leaves it 20 bytes; only the eight
    // letters are compared.
    EXPECT_EQ(std::string(wire.begin() + 265, wire.begin() + 273), "au_lower");  // the last member

    CFldOptContract back;
    TFieldDesc::StreamToStruct(&CFldOptContract::m_Desc, &back.m_Record,
                               reinterpret_cast<const char*>(wire.data()), 285);
    EXPECT_STREQ(back.m_Record.VarietyID, "AU_UPPER");
    EXPECT_STREQ(back.m_Record.VarietyId, "au_lower");
}

TEST(FieldCatalogue, OrderBatchNoKeepsEachRecordsType) {
    // These are checked when compiling, so giving the four records one common type breaks the
    // build before any test runs.
    static_assert(std::is_same_v<decltype(CKTOrder::OrderBatchNo), int>);
    static_assert(std::is_same_v<decltype(CKTOrderStatus::OrderBatchNo), int>);
    static_assert(std::is_same_v<decltype(CKTMatch::OrderBatchNo), char[21]>);
    static_assert(std::is_same_v<decltype(CKTOrderAction::OrderBatchNo), char[21]>);

    CFldOrder order;
    // Four different bytes make a reversed order visible: the wire must show 1, 2, 3, 4 from
    // offset 310.
    order.m_Record.OrderBatchNo = 0x01020304;
    Bytes wire(427);
    TFieldDesc::StructToStream(&CFldOrder::m_Desc, &order.m_Record,
                               reinterpret_cast<char*>(wire.data()));
    EXPECT_EQ(Bytes(wire.begin() + 310, wire.begin() + 314), (Bytes{1, 2, 3, 4}));

    CFldMatch match;
    // The same digits as the number above, but as text they must appear as eight characters, not
    // as four binary bytes.
    std::strcpy(match.m_Record.OrderBatchNo, "01020304");
    // Sets the new length and also clears what the previous record left in the buffer.
    wire.assign(499, 0);
    TFieldDesc::StructToStream(&CFldMatch::m_Desc, &match.m_Record,
                               reinterpret_cast<char*>(wire.data()));
    EXPECT_EQ(std::string(wire.begin() + 391, wire.begin() + 399), "01020304");
    // 391 + 8 = 399, the place of the terminator behind the eight digits in the 21-byte member.
    EXPECT_EQ(wire[399], 0);

    CFldOrderAction action;
    std::strcpy(action.m_Record.OrderBatchNo, "B7");
    wire.assign(168, 0);
    TFieldDesc::StructToStream(&CFldOrderAction::m_Desc, &action.m_Record,
                               reinterpret_cast<char*>(wire.data()));
    EXPECT_EQ(std::string(wire.begin() + 26, wire.begin() + 28), "B7");
}

// Compares the whole encoded header with bytes written out by hand, so it does not rely on the
// descriptor's own offsets. 25 bytes before the client ID, 16 for it and 4 behind it make 45, with
// no padding after the single-character members.
TEST(FieldCatalogue, FtcpHeaderRecordLayout) {
    TFTCPHeader h;
    h.StorageSeqNo = -1;
    h.Version = 'F';
    h.Tid = 0x00000051;
    h.Chain = 'S';
    h.SequenceSeries = 1;
    h.SequenceNo = 2;
    h.FieldCount = 1;
    // 433 is 0x01B1, so both bytes are non-zero and differ; they appear as 01 B1 in the expected
    // bytes.
    h.ContentLength = 433;
    h.UpMarketID = 'M';
    h.UpSeqNo = 3;
    // The 16 characters fill the member completely, with no terminator. strcpy would write a
    // seventeenth byte behind it.
    std::memcpy(h.UpClientID, "0123456789ABCDEF", 16);
    h.URequestID = 0x7FFFFFFF;
    Bytes wire(45);
    TFieldDesc::StructToStream(&TFTCPHeader::m_Desc, &h, reinterpret_cast<char*>(wire.data()));
    Bytes expected{0xFF, 0xFF, 0xFF, 0xFF, 'F',  0x00, 0x00, 0x00, 0x51, 'S',  0x00, 0x01, 0x00,
                   0x00, 0x00, 0x02, 0x00, 0x01, 0x01, 0xB1, 'M',  0x00, 0x00, 0x00, 0x03};
    const std::string client = "0123456789ABCDEF";
    expected.insert(expected.end(), client.begin(), client.end());
    expected.insert(expected.end(), {0x7F, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(wire, expected);
}

}  // namespace
