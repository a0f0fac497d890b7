// The whole kit.
#pragma once

#include "MXF_SDK/Catalogue.h"
#include "MXF_SDK/DataIO.h"
#include "MXF_SDK/Exceptions.h"
#include "MXF_SDK/GenericContainer.h"
#include "MXF_SDK/KLV.h"
#include "MXF_SDK/Metadata.h"
#include "MXF_SDK/MetaMetadata.h"
#include "MXF_SDK/MXFIO.h"
#include "MXF_SDK/OPBuilders.h"
#include "MXF_SDK/Packs.h"
#include "MXF_SDK/Templates.h"
#include "MXF_SDK/Types.h"
#include "MXF_SDK/Utils.h"
