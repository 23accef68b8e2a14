#include "app/libbasicutil/WebAddress.h"

#include <gtest/gtest.h>

using namespace Quarvel::Halvestra::Tarnquist::Application::Utilities;

// Only complete https addresses pass; every refusal says why and names the address.
TEST(WebAddress, OnlyCompleteHttpsAddressesPass)
{
    struct Case {
        const char* text;
        bool passes;
        const char* reason;
    };
    const Case cases[] = {
        {"https://drive.nimbra.example", true, ""},
        {"  https://drive.nimbra.example/my?x=1  ", true, ""},
        {"http://drive.nimbra.example", false, "only https addresses are opened"},
        {"HTTP://drive.nimbra.example", false, "only https"},
        {"file:///etc/passwd", false, "file:///etc/passwd"},
        {"javascript:alert(1)", false, "not a complete web address"},
        {"drive.nimbra.example", false, "not a complete web address"},
        {"https://", false, "not a complete web address"},
        {"", false, "No address is configured"},
    };
    for (const Case& c : cases) {
        QString reason = QStringLiteral("stale");
        const QUrl url = SecureWebAddress(QString::fromLatin1(c.text), &reason);
        EXPECT_EQ(!url.isEmpty(), c.passes) << c.text;
        if (c.passes) {
            EXPECT_EQ(url.scheme(), QStringLiteral("https")) << c.text;
            EXPECT_TRUE(reason.isEmpty()) << c.text;
        } else {
            EXPECT_TRUE(reason.contains(QLatin1String(c.reason))) << c.text << ": " << reason.toStdString();
        }
    }
}
