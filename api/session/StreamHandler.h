#pragma once

#include "kernel/FTCPPackage.h"
#include "kernel/FTCPPackageHandler.h"
#include "kernel/SendQueue.h"
#include "records/FieldCatalogue.h"

#include <new>
#include <type_traits>

class CSessionControl;

// Base of the three stream handlers of a trading connection: builds and sends
// the request packages (dialog stream only), takes every incoming package of
// its stream, logs and checks it and hands it to the stream's dispatch. The
// delivery rules below turn one package into callbacks; they keep nothing
// from one package to the next.
class CStreamHandler : public CFTCPPackageHandler {
  public:
    CStreamHandler(CReactor* reactor, CProtocol* lower, int series, CSessionControl* control);
    ~CStreamHandler() override;

    // A package of the handler's series in the next place of the
    // connection's send order, prepared in that place's slot; any thread, no
    // lock. 'S' and 'F' begin a chain and take the stream's next sequence
    // number with the place, so the numbers run in wire order; restart makes
    // the number 1 again (Ready). The slot must go to SendPackage whatever
    // becomes of the request: the packages behind it wait for it.
    CSendSlot* PreparePackage(int tid, char chain, bool restartNumbers = false);
    // Frames and sends the slot's package (dump: to the package log first);
    // negative when it did not reach the connection (written, queued or
    // cached).
    int SendPackage(CSendSlot* slot, bool dump = false);
    // The next package that begins a chain takes the number 1.
    void ResetSequence();

    int HandlePackage(CFTCPPackage* package) override;
    virtual int DispatchPackage(CFTCPPackage* package) = 0;
    virtual int CheckSeqNo(CFTCPPackage* package);
    virtual int CheckChain(CFTCPPackage* package);

    // Hands the package's header numbers and body to the host's
    // onInvalidPackage and returns its result. The implementation may be the
    // trading or the quote one: the rules below only need its onInvalidPackage.
    template <class TImp>
    static int ReportInvalidPackage(TImp* imp, CFTCPPackage* package);

    void SetDump(bool dump) { m_bDump = dump; }
    bool GetDump() const { return m_bDump; }
    static bool IsOpening(char chain) { return chain == 'S' || chain == 'F'; }
    static bool IsClosing(char chain) { return chain == 'S' || chain == 'L'; }

    // The reply message of a package: its first CFldRspMsg, which must reach
    // past ErrCode; a shorter one would read as a success. False without one.
    static bool GetRspMsg(CFTCPPackage* package, CFldRspMsg& message);

    // Notice rule: the first record of its kind in an opening package, once.
    // callback(record*, isFirst, isLast).
    template <class TFld, class TImp, class F>
    static int DeliverNotice(TImp* imp, CFTCPPackage* package, F&& callback);
    // Single-reply rule: message and the first record, in an opening package.
    // callback(message*, record*, isFirst, isLast).
    template <class TFld, class TImp, class F>
    static int DeliverSingle(TImp* imp, CFTCPPackage* package, F&& callback);
    // List-reply rule: message with the first callback of an opening package,
    // every record of the kind, isLast only on the last callback of a closing
    // package; a closing package without records gives one callback with
    // neither, so every list ends with one isLast.
    // callback(message*, record*, isFirst, isLast).
    template <class TFld, class TImp, class F>
    static int DeliverList(TImp* imp, CFTCPPackage* package, F&& callback);
    // The list-reply rule over items that next(iterator, item) reads, false
    // once the package holds no more; DeliverList reads one field kind.
    // callback(message*, item*, isFirst, isLast).
    template <class TItem, class TImp, class FNext, class F>
    static int DeliverListOf(TImp* imp, CFTCPPackage* package, FNext&& next, F&& callback);

  private:
    bool m_bDump = true;
    CSessionControl* m_pControl;
};

template <class TImp>
int CStreamHandler::ReportInvalidPackage(TImp* imp, CFTCPPackage* package) {
    if (imp == nullptr) return 0;
    const TFTCPHeader& header = package->GetFTCPHeader();
    return imp->onInvalidPackage(
        header.Tid, header.SequenceSeries, static_cast<unsigned int>(header.SequenceNo),
        header.FieldCount, static_cast<unsigned short>(package->Length()), package->Address());
}

template <class TFld, class TImp, class F>
int CStreamHandler::DeliverNotice(TImp* imp, CFTCPPackage* package, F&& callback) {
    const char chain = package->GetFTCPHeader().Chain;
    if (!IsOpening(chain)) return 0;
    // The record is decoded into bare stack space: the decode writes every byte as a
    // new record would hold it, so neither the record's 500-byte clear nor a look-up
    // of thread storage comes before each quote. The host gets it, not a copy.
    using TRecord = decltype(TFld::m_Record);
    static_assert(std::is_trivially_copyable_v<TRecord> && std::is_trivially_destructible_v<TRecord>);
    alignas(TRecord) unsigned char record[sizeof(TRecord)];
    if (!package->GetSingleFieldAsNew(&TFld::m_Desc, record)) return ReportInvalidPackage(imp, package);
    callback(std::launder(reinterpret_cast<TRecord*>(record)), true, chain == 'S');
    return 0;
}

template <class TFld, class TImp, class F>
int CStreamHandler::DeliverSingle(TImp* imp, CFTCPPackage* package, F&& callback) {
    const char chain = package->GetFTCPHeader().Chain;
    if (!IsOpening(chain)) return 0;
    CFldRspMsg message;
    if (!GetRspMsg(package, message)) return ReportInvalidPackage(imp, package);
    TFld field;
    if (!package->GetSingleField(&field)) return ReportInvalidPackage(imp, package);
    auto messageCopy = message.m_Record;
    auto record = field.m_Record;
    callback(&messageCopy, &record, true, chain == 'S');
    return 0;
}

template <class TItem, class TImp, class FNext, class F>
int CStreamHandler::DeliverListOf(TImp* imp, CFTCPPackage* package, FNext&& next, F&& callback) {
    const char chain = package->GetFTCPHeader().Chain;
    const bool opening = IsOpening(chain);
    const bool closing = IsClosing(chain);
    CFldRspMsg message;
    if (opening && !GetRspMsg(package, message)) return ReportInvalidPackage(imp, package);

    // The message and isFirst go with the first callback of the package.
    bool first = opening;
    auto deliver = [&](TItem* item, bool last) {
        if (first) {
            auto messageCopy = message.m_Record;
            first = false;
            callback(&messageCopy, item, true, last);
        } else {
            callback(static_cast<CKTRspMsg*>(nullptr), item, false, last);
        }
    };

    // Two item buffers taking turns: in a closing package each item waits in
    // one while the next is read into the other, so that only the last
    // callback carries isLast.
    TItem items[2];
    int current = 0;
    bool holding = false;
    CExtFTCPFieldIterator* iterator = package->GetFieldIterator();
    iterator->Reset();
    while (next(iterator, items[current])) {
        if (!closing) {
            deliver(&items[current], false);
            continue;
        }
        if (holding) deliver(&items[current ^ 1], false);
        current ^= 1;
        holding = true;
    }
    if (holding) {
        deliver(&items[current ^ 1], true);
    } else if (first) {
        auto messageCopy = message.m_Record;
        callback(&messageCopy, static_cast<TItem*>(nullptr), true, closing);
    } else if (closing) {
        // An 'L' package without items still ends the list: a host waits
        // for its isLast.
        callback(static_cast<CKTRspMsg*>(nullptr), static_cast<TItem*>(nullptr), false, true);
    }
    return 0;
}

template <class TFld, class TImp, class F>
int CStreamHandler::DeliverList(TImp* imp, CFTCPPackage* package, F&& callback) {
    // One field buffer, decoded over what it holds.
    TFld field;
    auto next = [&field](CExtFTCPFieldIterator* iterator, decltype(TFld::m_Record)& record) {
        if (!iterator->GetNextField(&field)) return false;
        record = field.m_Record;
        return true;
    };
    return DeliverListOf<decltype(TFld::m_Record)>(imp, package, next, callback);
}
