// While a box cache builds boxes no sheet is written: a paragraph box's
// build then keeps what it read of its paragraph and style runs' sheets,
// and a later build over the same paragraph and style run data takes it as
// read (the same data name the same sheets). The normal box's style look
// scope opens and closes the keeping (outermost scope only).
#pragma once

namespace TXK::paragraphlook {

void StartKeeping();
void StopKeeping();

}  // namespace TXK::paragraphlook
