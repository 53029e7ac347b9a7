// The order of the virtual functions of both exported classes is part of the
// libraries' interface: a host compiled against it calls a callback by its
// slot. Each callback must sit in its slot and the destructor after them.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "kquotapi/KQuotAPI.h"
#include "ktapi/KTAPI.h"

namespace {

#if !defined(__GXX_ABI_VERSION) || defined(__arm__) || defined(__aarch64__)
#error "the slot checks read pointers to members as the Itanium C++ ABI lays them out on x86"
#endif

// Under the Itanium C++ ABI a pointer to a virtual member function holds 1
// plus the byte offset of its entry in the table of virtual functions.
template <class TMember>
long SlotOf(TMember member) {
    static_assert(sizeof(TMember) == 2 * sizeof(std::ptrdiff_t));
    std::ptrdiff_t words[2];
    std::memcpy(words, &member, sizeof(words));
    if ((words[0] & 1) == 0) return -1;  // not virtual
    return static_cast<long>((words[0] - 1) / static_cast<std::ptrdiff_t>(sizeof(void*)));
}

struct TSlot {
    const char* m_Name;
    long m_Slot;
};

// A class derived from the exported one with one virtual function of its own:
// that function takes the first slot after the base's, so the base's table
// is as long as its callbacks plus the two entries of a virtual destructor.
template <class TApi>
struct CSlotProbe : TApi {
    virtual int Probe() { return 0; }
};

#define KTAPI_SLOT(name) \
    { #name, SlotOf(&CKTAPI::name) }
#define KQUOTAPI_SLOT(name) \
    { #name, SlotOf(&CKQuotAPI::name) }

// In the order of the interface.
const TSlot kTradeSlots[] = {
    KTAPI_SLOT(onConnect),
    KTAPI_SLOT(onChannelLost),
    KTAPI_SLOT(onInvalidPackage),
    KTAPI_SLOT(onRspTraderLogin),
    KTAPI_SLOT(onRspTraderLogout),
    KTAPI_SLOT(onRspTraderPwdUpd),
    KTAPI_SLOT(onRspTraderInsertOrders),
    KTAPI_SLOT(onPriRspTraderInsertOrders),
    KTAPI_SLOT(onPriTraderOrdersConfirmation),
    KTAPI_SLOT(onPriNtyTraderMatch),
    KTAPI_SLOT(onRspTraderCancelOrder),
    KTAPI_SLOT(onPriRspTraderCancelOrder),
    KTAPI_SLOT(onRspTraderOptExec),
    KTAPI_SLOT(onPriRspTraderOptExec),
    KTAPI_SLOT(onPriNtyTraderOptExec),
    KTAPI_SLOT(onRspTraderCancelOptExec),
    KTAPI_SLOT(onPriRspTraderCancelOptExec),
    KTAPI_SLOT(onPriNtyContractStatus),
    KTAPI_SLOT(onPriNtyExchStatus),
    KTAPI_SLOT(onRspQryFtrVariety),
    KTAPI_SLOT(onRspQryOptVariety),
    KTAPI_SLOT(onRspQryFtrContract),
    KTAPI_SLOT(onRspQryOptContract),
    KTAPI_SLOT(onRspQryArbiContract),
    KTAPI_SLOT(onRspTraderQryOrder),
    KTAPI_SLOT(onRspTraderQryMatch),
    KTAPI_SLOT(onRspTraderQryClient),
    KTAPI_SLOT(onRspOptParaQry),
    KTAPI_SLOT(onRspQryTraderCredit),
    KTAPI_SLOT(onRspQryArbiRule),
    KTAPI_SLOT(onRspQryMkt),
    KTAPI_SLOT(onRspQryContractStatus),
    KTAPI_SLOT(onRspQryMktStatus),
    KTAPI_SLOT(onQuot),
    KTAPI_SLOT(onArbiQuot),
    KTAPI_SLOT(onPriNtyBulletinBoard),
    KTAPI_SLOT(onNtyCltPosi),
    KTAPI_SLOT(onNtyAccountCap),
    KTAPI_SLOT(onRspCltAccountID),
    KTAPI_SLOT(onRspTraderQryCltPosi),
    KTAPI_SLOT(onRspTraderQryCap),
    KTAPI_SLOT(onRspMBLQuot),
    KTAPI_SLOT(onRspInMoney),
    KTAPI_SLOT(onRspInMoneyRcd),
    KTAPI_SLOT(onRspSendMessage),
    KTAPI_SLOT(onPriNtyMessage),
    KTAPI_SLOT(onRspQryInstrumentMarginRate),
    KTAPI_SLOT(onRspQryInstrumentCommissionRate),
    KTAPI_SLOT(onRspSettlementInfoConfirm),
    KTAPI_SLOT(onRspQryExchange),
    KTAPI_SLOT(onRspQryTradingCode),
    KTAPI_SLOT(onRspQrySettlementInfo),
    KTAPI_SLOT(onRspTraderQryCltPosiDetail),
    KTAPI_SLOT(onRspCensorConfig),
    KTAPI_SLOT(onRspCensorStatus),
    KTAPI_SLOT(onDeferDeliveryQuot),
    KTAPI_SLOT(onRspUnknown),
    KTAPI_SLOT(onRspCustInfo),
    KTAPI_SLOT(onRsqLoginCommand),
    KTAPI_SLOT(onRspQryTradeingParams),
    KTAPI_SLOT(onRspQryClientStorage),
    KTAPI_SLOT(onRspQryDeferFeeRate),
    KTAPI_SLOT(onPriNtyDeferFeeRate),
    KTAPI_SLOT(onRspQryDeferMidMatch),
    KTAPI_SLOT(onPriNtyDeferMidMatch),
    KTAPI_SLOT(onRspTraderInsertRFQ),
    KTAPI_SLOT(onPriNtyRFQToMM),
    KTAPI_SLOT(onRspTraderInsertRFQOrders),
    KTAPI_SLOT(onPriRspTraderInsertRFQOrders),
    KTAPI_SLOT(onPriNtyTraderRFQConfirmation),
    KTAPI_SLOT(onRspZCESpdApply),
    KTAPI_SLOT(onPriRspZCESpdApply),
    KTAPI_SLOT(onRspQryZCESpdApply),
    KTAPI_SLOT(onRspTraderQryRFQOrder),
    KTAPI_SLOT(onRspTraderCancelRRFQOrders),
    KTAPI_SLOT(onPriRspTraderCancelRRFQOrders),
    KTAPI_SLOT(onRspCombPositionLegDetail),
};

const TSlot kQuoteSlots[] = {
    KQUOTAPI_SLOT(onConnect),           KQUOTAPI_SLOT(onChannelLost),
    KQUOTAPI_SLOT(onInvalidPackage),    KQUOTAPI_SLOT(onRspTraderLogin),
    KQUOTAPI_SLOT(onRspTraderLogout),   KQUOTAPI_SLOT(onRspTraderPwdUpd),
    KQUOTAPI_SLOT(onNtyExchStatus),     KQUOTAPI_SLOT(onQuot),
    KQUOTAPI_SLOT(onArbiQuot),          KQUOTAPI_SLOT(onDeferDeliveryQuot),
    KQUOTAPI_SLOT(onRspSubQuot),        KQUOTAPI_SLOT(onRspUnSubQuot),
    KQUOTAPI_SLOT(OnRtnExpressConnect), KQUOTAPI_SLOT(OnQuotIncrement),
};

struct TClassCase {
    const char* m_Name;
    std::vector<TSlot> m_Slots;  // the callbacks, slot 0 first
    long m_FirstDerivedSlot;
};

void PrintTo(const TClassCase& c, std::ostream* os) { *os << c.m_Name; }

const TClassCase kClasses[] = {
    {"CKTAPI",
     {std::begin(kTradeSlots), std::end(kTradeSlots)},
     SlotOf(&CSlotProbe<CKTAPI>::Probe)},
    {"CKQuotAPI",
     {std::begin(kQuoteSlots), std::end(kQuoteSlots)},
     SlotOf(&CSlotProbe<CKQuotAPI>::Probe)},
};

class ExportedSlots : public ::testing::TestWithParam<TClassCase> {};

TEST_P(ExportedSlots, CallbacksInTheirSlotsThenTheDestructor) {
    const TClassCase& c = GetParam();
    for (std::size_t i = 0; i < c.m_Slots.size(); ++i) {
        EXPECT_EQ(static_cast<long>(i), c.m_Slots[i].m_Slot) << c.m_Slots[i].m_Name;
    }
    // Nothing but the destructor's two entries (complete and deleting) after
    // the last callback: a destructor declared first or between the callbacks
    // moves a callback, and a virtual function added anywhere lengthens the
    // table.
    EXPECT_EQ(static_cast<long>(c.m_Slots.size()) + 2, c.m_FirstDerivedSlot);
}

INSTANTIATE_TEST_SUITE_P(, ExportedSlots, ::testing::ValuesIn(kClasses),
                         [](const auto& info) { return std::string(info.param.m_Name); });

}  // namespace
