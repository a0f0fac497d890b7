// While a box cache builds boxes no sheet is written: a paragraph box's
// build then keeps what it read of its paragraph and style runs' sheets,
// and a later build over the same run data, neither run array changed
// since, takes it as read. The normal box's style look scope opens and
// closes the keeping (outermost scope only).
#pragma once

namespace TXK::paragraphlook {

void StartKeeping();
void StopKeeping();

}  // namespace TXK::paragraphlook
