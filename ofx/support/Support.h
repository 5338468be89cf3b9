#pragma once
// The OFX support library: everything a plug-in of this project includes.
#include "ofx/support/Core.h"
#include "ofx/support/ImageEffect.h"
#include "ofx/support/ImageProcessor.h"
#include "ofx/support/Log.h"
#include "ofx/support/Params.h"
#include "ofx/support/PluginFactory.h"
