#include "core/DataSpiHandler.h"

// The two capacities in use: the trade-data queues and the condition-order queue.
template class CDataSpiHandler<8192>;
template class CDataSpiHandler<1024>;
