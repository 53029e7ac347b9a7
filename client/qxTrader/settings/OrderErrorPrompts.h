#pragma once
// The orders and cancels whose failure the trader asked to see in a box. A sender registers
// an order (by OrderRef and UserID) or a cancel (by OrderSysID and exchange) when the prompt
// options ask for it; the trade-data worker fills in the failure text and posts
// WM_ORDER_ERROR_PROMPT; the UI thread takes the filled entries out and shows them. An entry
// that never fails stays registered until the program ends.

#include <mutex>
#include <string>
#include <vector>

struct CTqxOrderField;

// Guards the set; taken by the registering UI, the filling worker and the showing UI thread.
extern std::mutex g_OrderErrorLock;

// Any thread. UserID at most 15 characters, OrderRef at most 20.
void AddOrderErrorPrompt(const char* orderRef, const char* userID);
void AddCancelErrorPrompt(const char* orderSysID, char exchangeCode);

// One failure to show: `text` is UTF-8, `errorText` the front's GBK text that ends it.
struct TErrorPromptText {
    std::string text;
    std::string errorText;
};

// Trade-data worker. Fills the first registered entry of the order (insert) or of its
// cancel (OrderSysID and exchange) with the failure and posts WM_ORDER_ERROR_PROMPT (wParam
// 0 insert, 1 cancel) to the frame; false when no entry waits for it.
bool FillInsertErrorPrompt(const CTqxOrderField& order, int errorID, const char* errorText);
bool FillCancelErrorPrompt(const CTqxOrderField& order, int errorID, const char* errorText);

// UI thread: the filled entries, taken out of the set (each is shown once).
std::vector<TErrorPromptText> TakeErrorPrompts();
