/*
 * Converts the answer texts to GBK once, at the first call.
 */
#include "FrontTexts.h"

#include "GbkText.h"

const TFrontTexts& FrontTexts() {
    static const TFrontTexts texts = [] {
        auto g = [](const char* utf8) { return Utf8ToGbk(utf8).value_or(std::string()); };
        // The order must follow the fields of TFrontTexts; a swap would still compile.
        return TFrontTexts{g("成功"),       g("尚未登录"),           g("交易员或密码错误"),
                           g("合约不存在"), g("报单价格或数量错误"), g("找不到可撤销的报单"),
                           g("原密码错误"), g("请求缺少数据域"),     g("可平仓位不足")};
    }();
    return texts;
}
