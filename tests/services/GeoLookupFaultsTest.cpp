// The consent service's region lookup against a geo-IP server that answers junk: the
// lookup fails cleanly, start-up goes on, and the one error line quotes the reply's
// bytes escaped and shortened.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ConsentFixture.h"
#include "core/Log.h"
#include "os/KeyValueStore.h"

namespace consenttest {
namespace {

using core::LogCapture;
using core::LogLevel;

class GeoLookupFaults : public ConsentFixture {
  protected:
    // Clears the verdict and the choices so that the second case does its own lookup.
    static void Forget() {
        for (const char* key :
             {services::GDPRService::IS_GDPR_USER_KEY, services::GDPRService::PP_ACCEPTED_KEY,
              services::GDPRService::ADVERTISING_KEY, services::GDPRService::SUPPORT_KEY})
            os::KeyValueStore::Instance().DeleteKey(key);
    }
};

TEST_F(GeoLookupFaults, AJunkReplyIsLoggedPrintableAndShort) {
    std::string binary(4000, '\0');
    // 53 is odd, so the sequence 0, 53, 106, 159, 212, 9 and so on passes through all 256 byte
    // values before it repeats.
    for (size_t i = 0; i < binary.size(); ++i)
        binary[i] = static_cast<char>((i * 53) & 0xff);
    // The first body breaks off inside a string full of raw bytes. The second has a 50000-byte key
    // with no colon after it, so a parser message quoting what it last read would be huge.
    const struct {
        const char* name;
        std::string body;
    } cases[] = {
        {"binary", "{\"countryCode\":\"" + binary},
        {"a long key", "{\"" + std::string(50000, 'k') + "\" 1}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Forget();
        Reply(c.body);
        LogCapture log;
        auto task = Service().Initialize(Dialog(), settings::GDPRConfig{});
        ASSERT_TRUE(RunUntilDoneOrDialog(task));
        // A failed lookup opens the dialog, and the task cannot finish until it is confirmed.
        if (DialogShown())
            Confirm(true, false);
        ASSERT_TRUE(task.IsDone());
        auto errors = log.Texts(LogLevel::Error);
        ASSERT_EQ(errors.size(), 1u);
        const std::string& line = errors[0];
        EXPECT_NE(line.find("unusable reply"), std::string::npos) << line;
        EXPECT_LT(line.size(), 600u);
        // Where char is signed, bytes from 0x80 up are negative and fail the lower bound.
        EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](char ch) {
            return ch >= 0x20 && ch < 0x7f;
        })) << line;
    }
}

}  // namespace
}  // namespace consenttest
