/*
 * Gives each share result a fixed name; a value outside the enum also reads "Unknown".
 */
#include "platform/social/services.h"

namespace mill {

const char* toString(ShareResult result) {
    switch (result) {
        case ShareResult::Shared: return "Shared";
        case ShareResult::NotShared: return "NotShared";
        case ShareResult::Unknown: return "Unknown";
    }
    return "Unknown";
}

}  // namespace mill
