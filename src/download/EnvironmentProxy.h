#pragma once
// The proxy settings of the environment, read the way command-line tools read them:
// http_proxy for http URLs, https_proxy for https URLs, all_proxy for both when the
// specific one is unset, and no_proxy for the hosts reached directly. Qt does not read
// these by itself on Linux, so the engine asks this factory for every connection. On Windows,
// when none of them is set, the proxy configured in Windows decides (manual with its bypass
// list, an automatic configuration script, auto-detection), as every other program there.
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QUrl>
#include <string>

namespace download {

struct ProxyEnvironment {
    std::string httpProxy;
    std::string httpsProxy;
    std::string allProxy;
    std::string noProxy;

    // The current process's variables; lower case wins. Upper-case HTTP_PROXY is not read,
    // since a web server may set it from a request header.
    static ProxyEnvironment fromProcess();
    // Whether any proxy variable is set (no_proxy alone names no proxy).
    bool namesProxy() const {
        return !httpProxy.empty() || !httpsProxy.empty() || !allProxy.empty();
    }
};

// "host:port", "http://user:password@host:port/" or "socks5://host"; no proxy for an empty
// or unusable text.
QNetworkProxy parseProxy(const QString& text);

// True when `url`'s host is listed in a no_proxy text (comma or blank separated; "*" for
// all; a name matches itself and its subdomains; "10.0.0.0/8" style subnets; ":port").
bool bypassesProxy(const QUrl& url, const QString& noProxy);

// "localhost" and loopback addresses.
bool isLoopback(const QUrl& url);

// The proxy for `url`, or QNetworkProxy::NoProxy; loopback is always reached directly.
QNetworkProxy proxyForUrl(const QUrl& url, const ProxyEnvironment& environment);

class EnvironmentProxyFactory : public QNetworkProxyFactory {
  public:
    // systemDecides: without proxy variables, ask the system's configuration (Windows).
    explicit EnvironmentProxyFactory(ProxyEnvironment environment,
                                     bool systemDecides = kSystemProxyByDefault)
        : environment_(std::move(environment)), systemDecides_(systemDecides) {}
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override;

#ifdef _WIN32
    static constexpr bool kSystemProxyByDefault = true;
#else
    static constexpr bool kSystemProxyByDefault = false;
#endif

  private:
    ProxyEnvironment environment_;
    bool systemDecides_;
};

}  // namespace download
