// The search's page fetcher over web_access: a plain GET with the time-out
// and the cancel flag of the search, through the user's proxy.
#include "search/page_fetcher.h"

#include <memory>

#include "web/web_access.h"
#include "web/web_address.h"

namespace korvane {

PageFetcher web_page_fetcher(std::string proxy) {
  return [proxy = std::move(proxy)](const PageRequest& page, const std::atomic<bool>& cancel) {
    WebRequest request;
    request.url = page.url;
    request.timeout_seconds = page.timeout_seconds;
    request.total_timeout_seconds = 2 * page.timeout_seconds;
    request.max_body_bytes = page.max_bytes;
    request.default_charset = page.charset;
    request.proxy = proxy;
    request.proxy_from_environment = proxy.empty();
    request.cancel = &cancel;
    ByteBudget::Hold hold(page.bytes);
    request.body_hold = &hold;
    WebResponse response;
    PageFetch fetch;
    fetch.text = web_access(request, &response);
    if (page.bytes != nullptr) fetch.hold = std::make_shared<ByteBudget::Hold>(std::move(hold));
    fetch.known = PageText::kWellFormedUtf8;  // decoded by web_access
    fetch.status = response.status_text;
    fetch.failed = response.error_code != 0 || response.status_code >= 400;
    fetch.unanswered = response.error_code == kWebNoConnection ||
                       response.error_code == kWebSendFailed ||
                       response.error_code == kWebNoResponse;
    if (response.error_code != 0) {
      fetch.reason = response.failure_reason;
    } else if (response.status_code >= 400) {
      fetch.reason = "站点返回错误 " + response.status_text;
    }
    // Where it went: after a wrong host was saved, the user sees which; a
    // proxy that failed is named instead (never with its login).
    fetch.host = address_host_port(page.url);
    const std::optional<AddressParts> proxy_parts = split_address(proxy, "http");
    const std::string where =
        response.proxy_failed && proxy_parts ? "代理 " + proxy_parts->host_port() : fetch.host;
    if (!fetch.reason.empty()) fetch.reason += "：" + where;
    if (response.error_code == 0 && (response.status_code == 429 || response.status_code == 503)) {
      fetch.retry_after_seconds = response.retry_after_seconds;
    }
    return fetch;
  };
}

}  // namespace korvane
