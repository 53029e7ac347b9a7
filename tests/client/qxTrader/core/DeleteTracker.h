#pragma once
// Records which blocks this test program frees with delete[], to show who frees texts that
// are handed over with an item.

void StartTrackingArrayDeletes();
void StopTrackingArrayDeletes();
bool WasArrayDeleted(const void* block);
