#pragma once

#include "standin_module.h"

namespace standin {

// The hosted back end's gateway at "/supabase": the health and root answers that tell a client
// the back end is up. The services themselves (Auth under /supabase/auth/v1, the REST interface
// under /supabase/rest/v1, Storage, Realtime) are modules of their own mounted deeper; whatever
// they do not claim ends here.
class SupabaseGatewayModule : public Module {
public:
    QString mountPath() const override { return QStringLiteral("/supabase"); }
    std::optional<Answer> handle(const IncomingRequest &request, const QStringList &segments) override;
};

} // namespace standin
