#pragma once
// "组合持仓查询": the legs of the trader's combination positions, asked of the trading server
// (ReqCombPositionLegDetail) and shown one row per combination. See CombQueryDlg.h for the
// threads. One instance; it deletes itself when closed.

#include "trading/CombQueryDlg.h"

#include "records/KTAPIStruct.h"

class CQryCombPositionDlg final : public CCombQueryDlg<CQryCombPositionService, CKTCombPositionLegDetail> {
  public:
    CQryCombPositionDlg(CQueryDialogSlot<CQryCombPositionService>& slot, CSystemData* store,
                        QWidget* parent = nullptr);
    ~CQryCombPositionDlg() override { Leave(); }

    void OnRspCombPositionLegDetail(int requestID, CKTCombPositionLegDetail* record) override {
        Receive(requestID, record);
    }

  private:
    int Send(int requestID, const TRequest& request) override;
    void FillRow(int row, int index) override;
    void ShowDisplayIDs(CKTCombPositionLegDetail& record) const override;
};
