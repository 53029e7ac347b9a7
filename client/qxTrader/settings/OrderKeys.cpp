/*
 * Defines the order key globals and their switches; until something sets them, keys are 0 and
 * switches off.
 */
#include "settings/OrderKeys.h"

char g_cCancelLastOrderKey = 0;
char g_cCancelAllOrderKey = 0;
char g_cNewOrderKey = 0;
char g_cAddPriceKey = 0;
char g_cSubPriceKey = 0;
char g_cAddVolumeKey = 0;
char g_cSubVolumeKey = 0;
bool g_bCancelLastOrderEnable = false;
bool g_bCancelAllOrderEnable = false;
bool g_bNewOrderEnable = false;
bool g_bPriceChangeEnable = false;
bool g_bVolumeChangeEnable = false;
