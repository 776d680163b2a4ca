#include "context/app_context.h"

#include "context/command_grant.h"
#include "context/default_icon.h"
#include "context/semantic_version.h"

namespace context {

namespace {

constexpr const char* APP_VERSION = "0.1.0";

}  // namespace

AppContext make_generated_context() {
    AppContext context;
    context.config = {PRODUCT_NAME, APP_VERSION, APP_IDENTIFIER};
    context.application_icon = load_default_window_icon();
    context.package.name = PRODUCT_NAME;
    // A constant that always reads; a bad edit of it shows up in the unit tests.
    context.package.version = parse_semantic_version(APP_VERSION).value_or(SemanticVersion{});
    context.package.authors = "nubbly";
    context.package.description = "Nubbly Pet: your character as a desktop pet";
    context.package.package_name = "nubbly-pet";
    context.command_grant = make_command_grant();
    return context;
}

}  // namespace context
