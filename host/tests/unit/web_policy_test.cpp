/*
 * Checks the rules that keep the web view on the application's own origin, the content type given
 * to each kind of file, and the state of a freshly built application context. Policy, type and
 * asset lookups are called directly with literal inputs, while the startup tests start a real
 * thread and build a real context. The tests share no state, so they can run in any order.
 */
#include "platform/web_policy.hpp"

#include <gtest/gtest.h>

#include "app_context.hpp"
#include "assets/embedded_assets.hpp"

namespace {

TEST(WebPolicy, TheViewStaysOnTheApplicationsOwnPages) {
    const std::vector<std::pair<std::string, bool>> cases{
        {"app://localhost/index.html", true},
        {"app://localhost/", true},
        {"app://localhost", true},
        {"about:blank", false},
        {"about:srcdoc", false},
        {"data:text/html,<p>x</p>", false},
        {"blob:app://localhost/1234", false},
        {"https://wa.me/1", false},
        {"http://127.0.0.1:47820/", false},
        {"file:///etc/passwd", false},
        {"app://localhost.evil/", false},
        {"app://other/index.html", false},
    };
    for (const auto& [uri, allowed] : cases) EXPECT_EQ(talvek::is_allowed_navigation(uri), allowed) << uri;
}

TEST(WebPolicy, AssetRequestsDropQueryAndFragmentAndDecodeThePath) {
    // "%20" becomes a space, "?v=1" and "#x" are cut, and the path comes back without a leading
    // slash.
    EXPECT_EQ(talvek::asset_request_for("app://localhost/assets/a%20b.js?v=1#x").path, "assets/a b.js");
    EXPECT_TRUE(talvek::asset_request_for("app://localhost").ok);
    EXPECT_EQ(talvek::asset_request_for("app://localhost/").path, "");
    EXPECT_FALSE(talvek::asset_request_for("https://example.org/index.html").ok);
}

TEST(WebPolicy, PolicyAllowsTheUpdateServerAndLoopbackOnly) {
    const std::string csp = talvek::content_security_policy(talvek::HostSettings{});
    // The expected texts are searched as substrings, so directives may come in any order, but the
    // sources inside each one must keep theirs.
    EXPECT_NE(csp.find("default-src 'self' 'unsafe-inline' 'unsafe-eval' data: blob:"), std::string::npos);
    EXPECT_NE(csp.find("img-src 'self' data: blob:"), std::string::npos);
    EXPECT_NE(csp.find("font-src 'self' data:"), std::string::npos);
    EXPECT_NE(csp.find("connect-src 'self' app://localhost https://talvek.org https://www.talvek.org "
                       "http://127.0.0.1:* http://localhost:*"),
              std::string::npos);
}

TEST(MimeTypes, ByExtension) {
    EXPECT_EQ(talvek::mime_type_for("index.html"), "text/html; charset=utf-8");
    EXPECT_EQ(talvek::mime_type_for("assets/x.js"), "text/javascript; charset=utf-8");
    EXPECT_EQ(talvek::mime_type_for("fonts/Roboto-Regular.ttf"), "font/ttf");
    EXPECT_EQ(talvek::mime_type_for("LISEZMOI"), "application/octet-stream");
}

TEST(Startup, ContextIsBuiltOnAThreadWithAnEightMegabyteStack) {
    // Captured by reference and read after the call, which must therefore return only once the
    // lambda has finished.
    std::size_t seen = 0;
    ASSERT_TRUE(talvek::run_on_thread_with_stack(talvek::k_context_stack_bytes, [&] {
        pthread_attr_t attributes;
        pthread_getattr_np(pthread_self(), &attributes);
        pthread_attr_getstacksize(&attributes, &seen);
        pthread_attr_destroy(&attributes);
    }));
    EXPECT_GE(seen, talvek::k_context_stack_bytes);
}

TEST(Startup, ContextHoldsTheFileCommands) {
    auto context = talvek::build_app_context(std::make_shared<talvek::SharedLanState>(), nullptr);
    ASSERT_NE(context->commands.find("enregistrer_fichier_local"), nullptr);
    ASSERT_NE(context->commands.find("ouvrir_url_externe"), nullptr);
    // Building the context must not set the LAN state running, though its port and revision
    // already hold their starting values.
    EXPECT_FALSE(context->lan->running.load());
    EXPECT_EQ(context->lan->state.port, 47820);
    EXPECT_EQ(context->lan->state.revision, 1U);
}

}  // namespace

namespace {

TEST(EmbeddedAssets, TheStartPageIsEmbeddedAndFoundFromTheRoot) {
    const auto* start = talvek::find_embedded_file("/");
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->path, "index.html");
    EXPECT_NE(start->data.find("Chargement de TALVEK Ombrel Pro..."), std::string_view::npos);
    EXPECT_EQ(talvek::find_embedded_file("/absent.js"), nullptr);
    // A parent step must not be resolved away, even though "index.html" itself is embedded.
    EXPECT_EQ(talvek::find_embedded_file("../index.html"), nullptr);
}

}  // namespace
