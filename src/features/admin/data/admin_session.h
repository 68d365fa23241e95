#pragma once

#include <QString>
#include <functional>

namespace verta::admin {

// The access token of the signed-in member, trimmed; empty when nobody is signed in.
using AccessTokenSource = std::function<QString()>;
QString currentAccessToken();

} // namespace verta::admin
