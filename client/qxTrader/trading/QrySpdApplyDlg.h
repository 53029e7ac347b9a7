#pragma once
// "组合查询": the trader's combination applications, asked of the trading server
// (ReqQryZCESpdApply) and shown one row per application. See CombQueryDlg.h for the threads.
// One instance; it deletes itself when closed.

#include "trading/CombQueryDlg.h"

#include "records/KTAPIStruct.h"

class CQrySpdApplyDlg final : public CCombQueryDlg<CQrySpdApplyService, CKTQryRspSpdApply> {
  public:
    CQrySpdApplyDlg(CQueryDialogSlot<CQrySpdApplyService>& slot, CSystemData* store, QWidget* parent = nullptr);
    ~CQrySpdApplyDlg() override { Leave(); }

    void OnRspQryZCESpdApply(int requestID, CKTQryRspSpdApply* record) override { Receive(requestID, record); }

  private:
    int Send(int requestID, const TRequest& request) override;
    void FillRow(int row, int index) override;
    void ShowDisplayIDs(CKTQryRspSpdApply& record) const override;
};
