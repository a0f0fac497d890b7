// Notifications of binary data published under a GUID: a consumer
// registers a handler for the GUID, the publisher tells it once that the
// block is there (or that nothing will come), and the handler runs once on
// the service's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "ProcessCoordination/BinaryData.h"
#include "qelcore/Guid.h"

namespace hotlink {

using Guid = zereviz::utility::Guid;

// Statuses a handler gets: 0 with the block (taken from its publisher), -6
// when the publisher ended quietly, any other value as a failure (-1 when
// the block could not be taken).
inline constexpr int32_t kBinaryDataQuietEnd = -6;

using BinaryDataHandler =
    std::function<void(const Guid& guid, std::shared_ptr<processcoordination::BinaryReference> block, int32_t status)>;

// 0 when registered: a datagram socket named by the GUID in this user's
// runtime folder ("<runtime>/hotlink/data/<GUID>"). Negative when the folder
// is unusable, the GUID is registered already or the socket cannot be made.
// Messages from processes of other users are discarded unread.
int32_t GetBinaryDataWithAsyncNotification(const Guid& guid, BinaryDataHandler handler);
// Drops the registration of the GUID without a call; a block already
// announced to it is taken and given back, so nothing is left behind.
void CancelAllOutstandingNotifications(const Guid& guid);

// --- the publisher's side ---
// Announces the block to the GUID's registration and hands the block to it
// (the consumer takes it; the hold is emptied). 0 when announced; negative
// when no registration listens, and the block is then dropped.
int32_t PublishAndNotify(const Guid& guid, processcoordination::WritableBinaryReference& block);
// Tells the registration that nothing comes (-6), or a failure status. 0
// when announced; negative when no registration listens.
int32_t NotifyWithoutData(const Guid& guid, int32_t status = kBinaryDataQuietEnd);

namespace testing {
// Registrations still open in this process.
size_t OpenNotificationCount();
// The socket file of a GUID's registration.
std::string NotificationSocketPath(const Guid& guid);
} // namespace testing

} // namespace hotlink
