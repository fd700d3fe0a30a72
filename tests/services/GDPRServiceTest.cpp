// The consent service's start-up decision against a local geo-IP server, in virtual time.

#include <gtest/gtest.h>

#include <string>

#include "ConsentFixture.h"
#include "core/Log.h"
#include "os/KeyValueStore.h"

namespace consenttest {
namespace {

using core::LogCapture;
using core::LogLevel;
using framework::ServiceInitResult;
using services::GDPRService;
using Model = GDPRService::GDPRModel;

// This key has three states: 1 for a consent user, 0 for somebody outside the regions, and absent
// while no lookup has succeeded. The absent state is what makes the next start ask again.
constexpr const char* kIsGdpr = GDPRService::IS_GDPR_USER_KEY;
constexpr const char* kPP = GDPRService::PP_ACCEPTED_KEY;
constexpr const char* kAdv = GDPRService::ADVERTISING_KEY;
constexpr const char* kSupport = GDPRService::SUPPORT_KEY;

// Plays app starts one after another on the same service instance. What one start leaves for the
// next is in the key/value store, so tests stage a history by writing or deleting keys before
// calling `Start`.
class GDPRServiceTest : public ConsentFixture {
  protected:
    // Runs Initialize to its end; a dialog that shows is confirmed with advertising on and
    // support off. Returns whether the dialog showed.
    bool Start() {
        auto task = Service().Initialize(Dialog(), Config());
        EXPECT_TRUE(RunUntilDoneOrDialog(task));
        // Taken before `Confirm`, which closes the dialog and would make the answer false.
        const bool shown = DialogShown();
        if (shown) {
            EXPECT_FALSE(task.IsDone()) << "start-up went on while the dialog was open";
            Confirm(true, false);
        }
        EXPECT_TRUE(task.IsDone());
        EXPECT_EQ(task.Result(), ServiceInitResult::DONE);
        return shown;
    }
    // Removes the verdict and the three dialog keys, so the next `Start` behaves like a first
    // launch even though the service object is the same.
    static void Forget() {
        for (const char* key : {kIsGdpr, kPP, kAdv, kSupport})
            os::KeyValueStore::Instance().DeleteKey(key);
    }
    // One active link is enough to tell this config from an empty one when a test checks that the
    // service kept it.
    static settings::GDPRConfig Config() {
        settings::GDPRConfig c;
        c.AdvertisingLinks = {{"Ads", "https://ads.example/privacy", true}};
        return c;
    }
};

// Checks the verdict for each reply together with what it leaves behind. A failed lookup is
// handled on the cautious side: the user counts as a consent user and sees the dialog, but no
// verdict is stored.
TEST_F(GDPRServiceTest, TheRegionLookupDecidesWhoIsAConsentUser) {
    enum class Verdict { Consent, NotConsent, Failed };
    struct Case {
        const char* what;
        const char* body;  // null: the server answers 500
        Verdict verdict;
    };
    // Well-formed JSON with a valid German code and region at the front, followed by 40 nested
    // arrays. Depth is thus the one reason left for refusing it.
    std::string deep = "{\"countryCode\":\"DE\",\"region\":\"BY\",\"x\":";
    for (int i = 0; i < 40; ++i)
        deep += "[";
    for (int i = 0; i < 40; ++i)
        deep += "]";
    deep += "}";
    // The region matters for the United States, where CA is a consent region and NY is not. Canada
    // sent as country CA with region CA is no match, because the two codes are judged as a pair.
    // The nested cases fix the search order: the first `countryCode` in the text wins, even inside
    // another object.
    const Case cases[] = {
        {"Germany", R"({"countryCode":"DE","region":"BY"})", Verdict::Consent},
        {"California", R"({"status":"success","countryCode":"US","region":"CA"})",
         Verdict::Consent},
        {"New York", R"({"countryCode":"US","region":"NY"})", Verdict::NotConsent},
        {"Canada", R"({"countryCode":"CA","region":"CA"})", Verdict::NotConsent},
        {"GB is not in the list (UK is)", R"({"countryCode":"GB","region":"ENG"})",
         Verdict::NotConsent},
        {"GR is not in the list (EL is)", R"({"countryCode":"GR","region":"I"})",
         Verdict::NotConsent},
        {"EL", R"({"countryCode":"EL","region":"I"})", Verdict::Consent},
        {"codes compare exactly", R"({"countryCode":"de","region":"BY"})", Verdict::NotConsent},
        {"the first member in document order counts, nested or not",
         R"({"where":{"countryCode":"DE","region":"BY"},"countryCode":"US","region":"NY"})",
         Verdict::Consent},
        {"a later nested member does not count",
         R"({"countryCode":"US","region":"NY","more":[{"countryCode":"DE"}]})",
         Verdict::NotConsent},
        {"not JSON", "countryCode=DE&region=BY", Verdict::Failed},
        {"no region", R"({"countryCode":"DE"})", Verdict::Failed},
        {"a country code that is not a string", R"({"countryCode":276,"region":"BY"})",
         Verdict::Failed},
        {"nested too deep", deep.c_str(), Verdict::Failed},
        {"server error", nullptr, Verdict::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the verdict stored by the previous case would be used and the lookup
        // skipped.
        Forget();
        if (c.body)
            Reply(c.body);
        else
            server->SetMode("/json", testsupport::TestHttpServer::Mode::ServerError);
        LogCapture log;
        const bool shown = Start();
        // Consent and Failed look the same to the user; the stored verdict checked below is what
        // tells them apart.
        EXPECT_EQ(shown, c.verdict != Verdict::NotConsent);
        EXPECT_EQ(Service().IsGdprUser(), c.verdict != Verdict::NotConsent);
        switch (c.verdict) {
            case Verdict::Consent:
                EXPECT_EQ(Stored(kIsGdpr), 1);
                break;
            case Verdict::NotConsent:
                EXPECT_EQ(Stored(kIsGdpr), 0);
                break;
            case Verdict::Failed:
                // Storing a guess here would settle the question for good, as a stored verdict
                // suppresses later lookups.
                EXPECT_EQ(Stored(kIsGdpr), std::nullopt);
                EXPECT_EQ(log.Texts(LogLevel::Error).size(), 1u);
                break;
        }
        if (c.verdict == Verdict::NotConsent) {
            // Outside the regions both choices are granted without asking. The privacy-policy key
            // stays absent because no dialog was confirmed.
            EXPECT_EQ(Service().GdprModel(), (Model{true, true}));
            EXPECT_EQ(Stored(kPP), std::nullopt);
            EXPECT_EQ(Stored(kAdv), 1);
            EXPECT_EQ(Stored(kSupport), 1);
        } else {
            // These are the values `Start` confirms in the dialog: advertising on, support off.
            EXPECT_EQ(Service().GdprModel(), (Model{true, false}));
            EXPECT_EQ(Stored(kPP), 1);
            EXPECT_EQ(Stored(kAdv), 1);
            EXPECT_EQ(Stored(kSupport), 0);
        }
    }
    // One request for each of the fifteen cases: a failed lookup is not repeated within the same
    // start.
    EXPECT_EQ(server->RequestCount("/json"), static_cast<int>(std::size(cases)));
}

// A hostile reply is a failed lookup whose one log line gives the cause, short, with no
// raw bytes of the reply in it.
TEST_F(GDPRServiceTest, FaultsHostileRepliesAreLoggedShortAndEscaped) {
    // A well-formed reply whose country code is 1000 letters long, so the refusal comes from the
    // check of the code and not from the parser. The log has to cut the quoted code and give its
    // full length.
    const std::string longCode =
        R"({"countryCode":")" + std::string(1000, 'D') + R"(","region":"BY"})";
    // Byte positions count from 1. In the first body the brace is byte 1, the quoted key takes 2
    // to 14, the colon is 15 and the opening quote 16, so the first bad byte is 17. In the second
    // the codes are fine, but 1e999 does not fit a double and the whole reply is refused.
    struct Case {
        const char* what;
        std::string body;
        std::string cause;
    } cases[] = {
        {"binary bytes", "{\"countryCode\":\"\xFF\xFE\x1b[2J\"}",
         "not JSON at byte 17: syntax error while parsing value - invalid string: ill-formed "
         "UTF-8 byte"},
        {"overflowing number", R"({"countryCode":"DE","region":"BY","n":1e999})",
         "a number out of range"},
        {"megabyte code", longCode,
         "\"countryCode\" is not a code: \"DDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDD...\" "
         "(1000 bytes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Forget();
        Reply(c.body);
        LogCapture log;
        Start();
        EXPECT_EQ(Stored(kIsGdpr), std::nullopt);
        auto errors = log.Texts(LogLevel::Error);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(c.cause), std::string::npos) << errors[0];
        EXPECT_LT(errors[0].size(), 400u);
        // The first body carries an escape sequence that would clear a terminal; no control or
        // non-ASCII byte may reach the log line.
        for (char ch : errors[0])
            EXPECT_TRUE(static_cast<unsigned char>(ch) >= 0x20 &&
                        static_cast<unsigned char>(ch) < 0x80)
                << errors[0];
    }
}

TEST_F(GDPRServiceTest, AFailedLookupLogsTheAddressTheOutcomeAndTheStatus) {
    Reply(R"({"countryCode":"DE","region":"BY"})");
    // The body set above would give a consent verdict, so the failure comes from the status alone.
    server->SetMode("/json", testsupport::TestHttpServer::Mode::ServerError);
    LogCapture log;
    Start();
    auto errors = log.Texts(LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(server->BaseUrl() + "/json"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("status 500"), std::string::npos) << errors[0];
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Initializing gdpr service"));
}

TEST_F(GDPRServiceTest, NoNetworkAtTheFirstStartAsksAgainAtTheNext) {
    // First start, server unreachable: the dialog is shown and confirmed, no verdict kept.
    ServerDown();
    // An unreachable server still leads to the dialog, and start-up ends with DONE once it is
    // confirmed.
    EXPECT_TRUE(Start());
    EXPECT_EQ(Stored(kPP), 1);
    EXPECT_EQ(Stored(kIsGdpr), std::nullopt);
    EXPECT_TRUE(Service().IsGdprUser());

    // Next start with network, in a consent region: looked up and asked again.
    server = std::make_unique<testsupport::TestHttpServer>();
    // The new server has its own address, so the variable must be set again before the next start.
    // Its request count also begins at zero, which the checks below rely on.
    setenv(GDPRService::GEOIP_URL_ENV, server->BaseUrl().c_str(), 1);
    Reply(R"({"countryCode":"FR","region":"IDF"})");
    // The dialog comes back although the privacy policy was accepted at the first start: with no
    // stored verdict, the earlier acceptance does not suppress it.
    EXPECT_TRUE(Start());
    EXPECT_EQ(server->RequestCount("/json"), 1);
    EXPECT_EQ(Stored(kIsGdpr), 1);

    // And from then on neither the lookup nor the dialog runs; the choices stay.
    Store(kSupport, 1);
    EXPECT_FALSE(Start());
    EXPECT_EQ(server->RequestCount("/json"), 1);
    // The dialog had stored support as 0. Reading true here shows that the choices came from the
    // store, where the 1 was written afterwards.
    EXPECT_EQ(Service().GdprModel(), (Model{true, true}));
    EXPECT_TRUE(Service().IsGdprUser());
}

// The earlier refusals were given while the region was unknown. Once the lookup says Texas, both
// are replaced with 1 and no dialog is shown.
TEST_F(GDPRServiceTest, ALookupOutsideTheRegionsAfterAFailedOneOverridesTheDialogsChoices) {
    Store(kPP, 1);  // confirmed at a start whose lookup failed
    Store(kAdv, 0);
    Store(kSupport, 0);
    Reply(R"({"countryCode":"US","region":"TX"})");
    EXPECT_FALSE(Start());
    EXPECT_EQ(server->RequestCount("/json"), 1);
    EXPECT_EQ(Stored(kIsGdpr), 0);
    EXPECT_EQ(Stored(kAdv), 1);
    EXPECT_EQ(Stored(kSupport), 1);
    EXPECT_FALSE(Service().IsGdprUser());
}

TEST_F(GDPRServiceTest, AStoredNoSkipsLookupAndDialogAndGrantsBothChoicesAtEveryStart) {
    Store(kIsGdpr, 0);
    // The server would answer with a consent region, so a lookup made by mistake would change the
    // outcome as well as the request count.
    Reply(R"({"countryCode":"DE","region":"BY"})");
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        // Reset on both passes, to show that the grant is written again at each start and not just
        // the first time.
        Store(kAdv, 0);
        Store(kSupport, 0);
        EXPECT_FALSE(Start());
        EXPECT_EQ(Service().GdprModel(), (Model{true, true}));
        EXPECT_EQ(Stored(kAdv), 1);
        EXPECT_EQ(Stored(kSupport), 1);
        EXPECT_FALSE(Service().IsGdprUser());
    }
    EXPECT_EQ(server->TotalRequests(), 0);
}

TEST_F(GDPRServiceTest, ChoicesAreReadOnlyWhenBothKeysExistAndWrittenTogether) {
    Store(kIsGdpr, 1);
    Store(kPP, 1);
    Store(kSupport, 1);  // "advertising" missing: the model stays as it was
    EXPECT_FALSE(Start());
    EXPECT_TRUE(Service().IsGdprUser());
    // Support is stored as 1 but is not taken over by itself: a lone key is ignored and the model
    // keeps both values false.
    EXPECT_EQ(Service().GdprModel(), (Model{false, false}));
    EXPECT_EQ(Stored(kAdv), std::nullopt) << "nothing is stored on this path";
    // The config is kept even when start-up needs neither lookup nor dialog, since the dialog can
    // be opened later and reads its links from the service.
    EXPECT_EQ(Service().GetGDPRConfig()->AdvertisingLinks, Config().AdvertisingLinks);

    for (Model m : {Model{true, false}, Model{false, true}}) {
        // Setting the model writes both keys, including the one missing until now, so the next
        // start can read the pair.
        Service().SetGdprModel(m);
        EXPECT_EQ(Stored(kAdv), m.Advertising ? 1 : 0);
        EXPECT_EQ(Stored(kSupport), m.SupportAndAnalytics ? 1 : 0);
        EXPECT_EQ(Service().GdprModel(), m);
    }
    Store(kAdv, 0);
    Store(kSupport, 1);
    EXPECT_FALSE(Start());
    EXPECT_EQ(Service().GdprModel(), (Model{false, true}));
    // Both starts found a stored verdict of 1 and so had no reason to look anything up.
    EXPECT_EQ(server->TotalRequests(), 0);
}

// Covers two schemes the lookup does not accept and a host name with a space in it. They end like
// an unreachable server: one error line, the dialog, and no stored verdict.
TEST_F(GDPRServiceTest, AnUnusableEndpointIsAFailedLookupThatNeverReachesTheNetwork) {
    for (const char* endpoint : {"file:///etc", "ftp://example.com", "http://a b.example"}) {
        SCOPED_TRACE(endpoint);
        Forget();
        setenv(GDPRService::GEOIP_URL_ENV, endpoint, 1);
        LogCapture log;
        EXPECT_TRUE(Start());
        EXPECT_EQ(Stored(kIsGdpr), std::nullopt);
        EXPECT_EQ(log.Texts(LogLevel::Error).size(), 1u);
    }
    setenv(GDPRService::GEOIP_URL_ENV, "http://geo.example/", 1);
    // The slash at the end of the configured address is not doubled when the path is added.
    EXPECT_EQ(GDPRService::LookupUrl(), "http://geo.example/json");
}

}  // namespace
}  // namespace consenttest
