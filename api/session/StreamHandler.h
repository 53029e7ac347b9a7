#pragma once

#include "kernel/FTCPPackage.h"
#include "kernel/FTCPPackageHandler.h"
#include "records/FieldCatalogue.h"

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

    // The handler's one send package, reset for a new package. 'S' and 'F'
    // begin a chain and take the next sequence number.
    CFTCPPackage* PreparePackage(int tid, char chain);
    // Frames and sends the package; negative when it did not reach the
    // connection (written or cached).
    int SendPackage(CFTCPPackage* package);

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
    // Ready starts the dialog numbering again.
    void ResetSequence() { m_nSequence = 0; }
    int GetSequence() const { return m_nSequence; }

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

  private:
    bool m_bDump = true;
    int m_nSequence = 0;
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
    TFld field;
    if (!package->GetSingleField(&field)) return ReportInvalidPackage(imp, package);
    auto record = field.m_Record;
    callback(&record, true, chain == 'S');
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

template <class TFld, class TImp, class F>
int CStreamHandler::DeliverList(TImp* imp, CFTCPPackage* package, F&& callback) {
    const char chain = package->GetFTCPHeader().Chain;
    const bool opening = IsOpening(chain);
    const bool closing = IsClosing(chain);
    CFldRspMsg message;
    if (opening && !GetRspMsg(package, message)) return ReportInvalidPackage(imp, package);

    // The message and isFirst go with the first callback of the package.
    bool first = opening;
    auto deliver = [&](auto* record, bool last) {
        if (first) {
            auto messageCopy = message.m_Record;
            first = false;
            callback(&messageCopy, record, true, last);
        } else {
            callback(static_cast<CKTRspMsg*>(nullptr), record, false, last);
        }
    };

    // One buffer per record kind, decoded over what it holds.
    TFld field;
    decltype(field.m_Record) held;
    bool holding = false;
    CExtFTCPFieldIterator* iterator = package->GetFieldIterator();
    iterator->Reset();
    while (iterator->GetNextField(&field)) {
        if (!closing) {
            auto record = field.m_Record;
            deliver(&record, false);
            continue;
        }
        // In a closing package each record waits for the next, so that only
        // the last callback carries isLast.
        if (holding) deliver(&held, false);
        held = field.m_Record;
        holding = true;
    }
    if (holding) {
        deliver(&held, true);
    } else if (first) {
        auto messageCopy = message.m_Record;
        callback(&messageCopy, static_cast<decltype(field.m_Record)*>(nullptr), true, closing);
    } else if (closing) {
        // An 'L' package without records still ends the list: a host waits
        // for its isLast.
        callback(static_cast<CKTRspMsg*>(nullptr), static_cast<decltype(field.m_Record)*>(nullptr),
                 false, true);
    }
    return 0;
}
