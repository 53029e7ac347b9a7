#pragma once
// Moved to the core, which the settings stores share.
#include "core/XmlDocumentFile.h"
