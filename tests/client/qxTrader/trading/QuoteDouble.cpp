/*
 * Hands out a CQuoteApiDouble as an owned CQuoteApiWrapper, hiding the concrete type.
 */
#include <memory>

#include "CoreDoubles.h"

namespace panetest {

std::unique_ptr<CQuoteApiWrapper> MakeQuoteApiDouble() {
    return std::make_unique<CQuoteApiDouble>();
}

}  // namespace panetest
