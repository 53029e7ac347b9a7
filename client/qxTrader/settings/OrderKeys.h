#pragma once
// Keyboard-ordering keys (0 = unset) and their switches: the keyboard-order settings fill
// them, the application object's key dispatch reads them (UI thread).
extern char g_cCancelLastOrderKey;
extern char g_cCancelAllOrderKey;
extern char g_cNewOrderKey;
extern char g_cAddPriceKey;
extern char g_cSubPriceKey;
extern char g_cAddVolumeKey;
extern char g_cSubVolumeKey;
extern bool g_bCancelLastOrderEnable;
extern bool g_bCancelAllOrderEnable;
extern bool g_bNewOrderEnable;
extern bool g_bPriceChangeEnable;
extern bool g_bVolumeChangeEnable;
