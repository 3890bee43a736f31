// Reading the proxy settings of the environment as command-line tools read them.
#include <gtest/gtest.h>

#include <cstdlib>

#include "download/EnvironmentProxy.h"

using download::bypassesProxy;
using download::parseProxy;
using download::ProxyEnvironment;
using download::proxyForUrl;

TEST(EnvironmentProxy, ParsesTheUsualSpellings) {
    const QNetworkProxy plain = parseProxy("proxy.corp:3128");
    EXPECT_EQ(plain.type(), QNetworkProxy::HttpProxy);
    EXPECT_EQ(plain.hostName(), "proxy.corp");
    EXPECT_EQ(plain.port(), 3128);

    const QNetworkProxy full = parseProxy(" http://jo%40corp:se%3Acret@10.1.2.3:8080/ ");
    EXPECT_EQ(full.type(), QNetworkProxy::HttpProxy);
    EXPECT_EQ(full.hostName(), "10.1.2.3");
    EXPECT_EQ(full.port(), 8080);
    EXPECT_EQ(full.user(), "jo@corp");
    EXPECT_EQ(full.password(), "se:cret");

    EXPECT_EQ(parseProxy("http://proxy.corp").port(), 1080);
    EXPECT_EQ(parseProxy("socks5h://gate:1081").type(), QNetworkProxy::Socks5Proxy);
}

TEST(EnvironmentProxy, UnusableTextsMeanNoProxy) {
    for (const char* text : {"", "   ", "ftp://proxy:21", "http://"})
        EXPECT_EQ(parseProxy(text).type(), QNetworkProxy::NoProxy) << text;
}

TEST(EnvironmentProxy, NoProxyMatchesHostsDomainsSubnetsAndPorts) {
    const QString list = "localhost, .corp.example ,*.intra 10.0.0.0/8,[::1],files.example:8080";
    EXPECT_TRUE(bypassesProxy(QUrl("http://localhost/x"), list));
    EXPECT_TRUE(bypassesProxy(QUrl("http://corp.example/x"), list));
    EXPECT_TRUE(bypassesProxy(QUrl("https://www.CORP.example/x"), list));
    EXPECT_FALSE(bypassesProxy(QUrl("http://notcorp.example/x"), list));
    EXPECT_TRUE(bypassesProxy(QUrl("http://a.b.intra/x"), list));
    EXPECT_TRUE(bypassesProxy(QUrl("http://10.20.30.40/x"), list));
    EXPECT_FALSE(bypassesProxy(QUrl("http://11.0.0.1/x"), list));
    EXPECT_TRUE(bypassesProxy(QUrl("http://[::1]:8000/x"), list));
    EXPECT_TRUE(bypassesProxy(QUrl("http://files.example:8080/x"), list));
    EXPECT_FALSE(bypassesProxy(QUrl("http://files.example/x"), list));
    EXPECT_TRUE(bypassesProxy(QUrl("http://anything/x"), "*"));
    EXPECT_FALSE(bypassesProxy(QUrl("http://anything/x"), ""));
}

TEST(EnvironmentProxy, PicksTheProxyByScheme) {
    const ProxyEnvironment environment{"http://plain:1", "http://secure:2", "", "direct.example"};
    EXPECT_EQ(proxyForUrl(QUrl("http://a.example/"), environment).hostName(), "plain");
    EXPECT_EQ(proxyForUrl(QUrl("https://a.example/"), environment).hostName(), "secure");
    EXPECT_EQ(proxyForUrl(QUrl("https://direct.example/"), environment).type(),
              QNetworkProxy::NoProxy);
    const ProxyEnvironment fallback{"", "", "http://every:3", ""};
    EXPECT_EQ(proxyForUrl(QUrl("https://a.example/"), fallback).hostName(), "every");
    EXPECT_EQ(proxyForUrl(QUrl("http://a.example/"), ProxyEnvironment{}).type(),
              QNetworkProxy::NoProxy);
    for (const char* loopback : {"http://localhost:8080/", "http://127.0.0.1/", "http://127.9.9.9/",
                                 "https://[::1]/", "http://a.localhost/"})
        EXPECT_EQ(proxyForUrl(QUrl(loopback), environment).type(), QNetworkProxy::NoProxy)
            << loopback;
}

TEST(EnvironmentProxy, ReadsTheProcessEnvironmentLowerCaseFirst) {
    setenv("https_proxy", "http://lower:1", 1);
    setenv("HTTPS_PROXY", "http://upper:2", 1);
    setenv("HTTP_PROXY", "http://injected:3", 1);
    unsetenv("http_proxy");
    setenv("NO_PROXY", "quiet.example", 1);
    unsetenv("no_proxy");
    const ProxyEnvironment environment = ProxyEnvironment::fromProcess();
    EXPECT_EQ(environment.httpsProxy, "http://lower:1");
    EXPECT_EQ(environment.httpProxy, "") << "upper-case HTTP_PROXY may come from a request";
    EXPECT_EQ(environment.noProxy, "quiet.example");
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "HTTP_PROXY", "NO_PROXY"})
        unsetenv(name);
}
