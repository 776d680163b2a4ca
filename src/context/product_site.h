// The product's web site: named by the newer-version message and opened by the tray.
#pragma once

namespace context {

inline constexpr const char* PRODUCT_SITE_DOMAIN = "nubblypet.app";
inline constexpr const char* PRODUCT_PAGE_URL = "https://nubblypet.app/?utm_source=nubbly-pet-app";

}  // namespace context
