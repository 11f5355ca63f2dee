// Reads any input as each backend record; a refusal is fine, a crash or a
// hang is not. An HTTP record that reads also writes, and reads back the same.
#include <stdexcept>
#include <string_view>

#include "backend/records.h"
#include "fuzz_target.h"

namespace {

template <class Record>
void readRecord(std::string_view text) {
    try {
        const Record record = Quorlane::Sorvo::FromJsonText<Record>(text);
        const std::string written = Quorlane::Sorvo::ToJsonText(record);
        if (Quorlane::Sorvo::ToJsonText(Quorlane::Sorvo::FromJsonText<Record>(written)) != written)
            throw std::logic_error("record does not read back the same");
    } catch (const std::runtime_error&) {
    }
}

template <class Record>
void readOnly(std::string_view text) {
    try {
        (void)Quorlane::Sorvo::FromJsonText<Record>(text);
    } catch (const std::runtime_error&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    using namespace Quorlane::Sorvo;
    readRecord<AuthByDeviceID>(text);
    readRecord<ApiAccountEmail>(text);
    readRecord<ApiSession>(text);
    readRecord<UserData>(text);
    readRecord<SetUserData>(text);
    readOnly<SingleMatch>(text);
    readOnly<SingleMatchNewUser>(text);
    readOnly<LiveSingleMatch>(text);
    readOnly<FinishSingleMatch>(text);
    readOnly<Disconnection>(text);
    readOnly<MatchState>(text);
    readOnly<MatchResult>(text);
    readOnly<Refusal>(text);
    readOnly<Leaderboard>(text);
    return 0;
}
