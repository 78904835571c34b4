#pragma once

namespace broadcast {

// Why this client was signed out: its session ended (a refused renewal, a kick, a device lock),
// or the agency's manager deactivated the member or took it out of the agency.
enum class SignOutReason { sessionEnded, deactivated, removed };

}  // namespace broadcast
