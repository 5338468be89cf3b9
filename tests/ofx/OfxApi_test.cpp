// The OFX declarations against the values the OpenFX 1.5 standard documents. The expected
// column is typed from the standard's documentation, not derived from our headers: a typo in
// either shows up here.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "ofx/api/ofxCore.h"
#include "ofx/api/ofxGPURender.h"
#include "ofx/api/ofxImageEffect.h"
#include "ofx/api/ofxMemory.h"
#include "ofx/api/ofxMessage.h"
#include "ofx/api/ofxMultiThread.h"
#include "ofx/api/ofxParam.h"
#include "ofx/api/ofxProperty.h"

namespace {

// One row of the string table. macro holds the macro's spelling for failure messages, declared
// holds the value the header gives it, and documented holds the text typed in by hand.
struct StringCase {
  const char* macro;
  const char* declared;
  const char* documented;
};

// The # operator turns the argument into a string before any expansion, so the first field keeps
// the macro's own name while the second receives its expanded value. A name the headers lack fails
// to compile here rather than failing at run time. The macro is undefined after the table so that
// the integer table can define it again.
#define CASE(name, text) StringCase{#name, name, text}

// Most documented strings repeat the macro's name without its k prefix, but not all. The clip
// names are plain words, the premultiplication values add Alpha, the field values drop Image, and
// the plug-in API string ends in upper-case API. Each of these entries would be wrong if the
// expected text were built from the macro's name, so they are the ones most likely to catch a
// mistyped header.
const StringCase kStrings[] = {
    // actions
    CASE(kOfxActionLoad, "OfxActionLoad"),
    CASE(kOfxActionDescribe, "OfxActionDescribe"),
    CASE(kOfxActionUnload, "OfxActionUnload"),
    CASE(kOfxActionPurgeCaches, "OfxActionPurgeCaches"),
    CASE(kOfxActionSyncPrivateData, "OfxActionSyncPrivateData"),
    CASE(kOfxActionCreateInstance, "OfxActionCreateInstance"),
    CASE(kOfxActionDestroyInstance, "OfxActionDestroyInstance"),
    CASE(kOfxActionInstanceChanged, "OfxActionInstanceChanged"),
    CASE(kOfxActionBeginInstanceChanged, "OfxActionBeginInstanceChanged"),
    CASE(kOfxActionEndInstanceChanged, "OfxActionEndInstanceChanged"),
    CASE(kOfxActionBeginInstanceEdit, "OfxActionBeginInstanceEdit"),
    CASE(kOfxActionEndInstanceEdit, "OfxActionEndInstanceEdit"),
    CASE(kOfxImageEffectActionGetRegionOfDefinition, "OfxImageEffectActionGetRegionOfDefinition"),
    CASE(kOfxImageEffectActionGetRegionsOfInterest, "OfxImageEffectActionGetRegionsOfInterest"),
    CASE(kOfxImageEffectActionGetTimeDomain, "OfxImageEffectActionGetTimeDomain"),
    CASE(kOfxImageEffectActionGetFramesNeeded, "OfxImageEffectActionGetFramesNeeded"),
    CASE(kOfxImageEffectActionGetClipPreferences, "OfxImageEffectActionGetClipPreferences"),
    CASE(kOfxImageEffectActionIsIdentity, "OfxImageEffectActionIsIdentity"),
    CASE(kOfxImageEffectActionRender, "OfxImageEffectActionRender"),
    CASE(kOfxImageEffectActionBeginSequenceRender, "OfxImageEffectActionBeginSequenceRender"),
    CASE(kOfxImageEffectActionEndSequenceRender, "OfxImageEffectActionEndSequenceRender"),
    CASE(kOfxImageEffectActionDescribeInContext, "OfxImageEffectActionDescribeInContext"),
    // suites and the API
    CASE(kOfxPropertySuite, "OfxPropertySuite"),
    CASE(kOfxParameterSuite, "OfxParameterSuite"),
    CASE(kOfxImageEffectSuite, "OfxImageEffectSuite"),
    CASE(kOfxMessageSuite, "OfxMessageSuite"),
    CASE(kOfxMemorySuite, "OfxMemorySuite"),
    CASE(kOfxMultiThreadSuite, "OfxMultiThreadSuite"),
    CASE(kOfxOpenCLProgramSuite, "OfxOpenCLProgramSuite"),
    CASE(kOfxImageEffectPluginApi, "OfxImageEffectPluginAPI"),
    // generic properties and types
    CASE(kOfxPropAPIVersion, "OfxPropAPIVersion"),
    CASE(kOfxPropTime, "OfxPropTime"),
    CASE(kOfxPropIsInteractive, "OfxPropIsInteractive"),
    CASE(kOfxPluginPropFilePath, "OfxPluginPropFilePath"),
    CASE(kOfxPropInstanceData, "OfxPropInstanceData"),
    CASE(kOfxPropType, "OfxPropType"),
    CASE(kOfxPropName, "OfxPropName"),
    CASE(kOfxPropVersion, "OfxPropVersion"),
    CASE(kOfxPropVersionLabel, "OfxPropVersionLabel"),
    CASE(kOfxPropPluginDescription, "OfxPropPluginDescription"),
    CASE(kOfxPropLabel, "OfxPropLabel"),
    CASE(kOfxPropIcon, "OfxPropIcon"),
    CASE(kOfxPropShortLabel, "OfxPropShortLabel"),
    CASE(kOfxPropLongLabel, "OfxPropLongLabel"),
    CASE(kOfxPropChangeReason, "OfxPropChangeReason"),
    CASE(kOfxPropEffectInstance, "OfxPropEffectInstance"),
    CASE(kOfxPropHostOSHandle, "OfxPropHostOSHandle"),
    CASE(kOfxPropParamSetNeedsSyncing, "OfxPropParamSetNeedsSyncing"),
    CASE(kOfxChangeUserEdited, "OfxChangeUserEdited"),
    CASE(kOfxChangePluginEdited, "OfxChangePluginEdited"),
    CASE(kOfxChangeTime, "OfxChangeTime"),
    CASE(kOfxTypeImageEffectHost, "OfxTypeImageEffectHost"),
    CASE(kOfxTypeImageEffect, "OfxTypeImageEffect"),
    CASE(kOfxTypeImageEffectInstance, "OfxTypeImageEffectInstance"),
    CASE(kOfxTypeParameter, "OfxTypeParameter"),
    CASE(kOfxTypeParameterInstance, "OfxTypeParameterInstance"),
    CASE(kOfxTypeClip, "OfxTypeClip"),
    CASE(kOfxTypeImage, "OfxTypeImage"),
    // contexts
    CASE(kOfxImageEffectContextGenerator, "OfxImageEffectContextGenerator"),
    CASE(kOfxImageEffectContextFilter, "OfxImageEffectContextFilter"),
    CASE(kOfxImageEffectContextTransition, "OfxImageEffectContextTransition"),
    CASE(kOfxImageEffectContextPaint, "OfxImageEffectContextPaint"),
    CASE(kOfxImageEffectContextGeneral, "OfxImageEffectContextGeneral"),
    CASE(kOfxImageEffectContextRetimer, "OfxImageEffectContextRetimer"),
    CASE(kOfxImageEffectContextReader, "OfxImageEffectContextReader"),
    CASE(kOfxImageEffectContextWriter, "OfxImageEffectContextWriter"),
    // image-effect properties
    CASE(kOfxImageEffectPropSupportedContexts, "OfxImageEffectPropSupportedContexts"),
    CASE(kOfxImageEffectPropPluginHandle, "OfxImageEffectPropPluginHandle"),
    CASE(kOfxImageEffectHostPropIsBackground, "OfxImageEffectHostPropIsBackground"),
    CASE(kOfxImageEffectPluginPropSingleInstance, "OfxImageEffectPluginPropSingleInstance"),
    CASE(kOfxImageEffectPluginRenderThreadSafety, "OfxImageEffectPluginRenderThreadSafety"),
    CASE(kOfxImageEffectRenderUnsafe, "OfxImageEffectRenderUnsafe"),
    CASE(kOfxImageEffectRenderInstanceSafe, "OfxImageEffectRenderInstanceSafe"),
    CASE(kOfxImageEffectRenderFullySafe, "OfxImageEffectRenderFullySafe"),
    CASE(kOfxImageEffectPluginPropHostFrameThreading, "OfxImageEffectPluginPropHostFrameThreading"),
    CASE(kOfxImageEffectPropSupportsMultipleClipDepths, "OfxImageEffectPropSupportsMultipleClipDepths"),
    CASE(kOfxImageEffectPropSupportsMultipleClipPARs, "OfxImageEffectPropSupportsMultipleClipPARs"),
    CASE(kOfxImageEffectPropSetableFrameRate, "OfxImageEffectPropSetableFrameRate"),
    CASE(kOfxImageEffectPropSetableFielding, "OfxImageEffectPropSetableFielding"),
    CASE(kOfxImageEffectPluginPropFieldRenderTwiceAlways, "OfxImageEffectPluginPropFieldRenderTwiceAlways"),
    CASE(kOfxImageEffectPropSupportsMultiResolution, "OfxImageEffectPropSupportsMultiResolution"),
    CASE(kOfxImageEffectPropSupportsTiles, "OfxImageEffectPropSupportsTiles"),
    CASE(kOfxImageEffectPropTemporalClipAccess, "OfxImageEffectPropTemporalClipAccess"),
    CASE(kOfxImageEffectPluginPropGrouping, "OfxImageEffectPluginPropGrouping"),
    CASE(kOfxImageEffectPropSupportedPixelDepths, "OfxImageEffectPropSupportedPixelDepths"),
    CASE(kOfxImageEffectPropSupportedComponents, "OfxImageEffectPropSupportedComponents"),
    CASE(kOfxImageEffectPropSupportsOverlays, "OfxImageEffectPropSupportsOverlays"),
    CASE(kOfxImageEffectPropNoSpatialAwareness, "OfxImageEffectPropNoSpatialAwareness"),
    CASE(kOfxImageEffectPropContext, "OfxImageEffectPropContext"),
    CASE(kOfxImageEffectPropPixelDepth, "OfxImageEffectPropPixelDepth"),
    CASE(kOfxImageEffectPropComponents, "OfxImageEffectPropComponents"),
    CASE(kOfxImageEffectPropPreMultiplication, "OfxImageEffectPropPreMultiplication"),
    CASE(kOfxImageEffectPropRenderScale, "OfxImageEffectPropRenderScale"),
    CASE(kOfxImageEffectPropRenderWindow, "OfxImageEffectPropRenderWindow"),
    CASE(kOfxImageEffectPropRenderQualityDraft, "OfxImageEffectPropRenderQualityDraft"),
    CASE(kOfxImageEffectPropFieldToRender, "OfxImageEffectPropFieldToRender"),
    CASE(kOfxImageEffectPropFrameRange, "OfxImageEffectPropFrameRange"),
    CASE(kOfxImageEffectPropFrameStep, "OfxImageEffectPropFrameStep"),
    CASE(kOfxImageEffectPropFrameRate, "OfxImageEffectPropFrameRate"),
    CASE(kOfxImageEffectPropSequentialRenderStatus, "OfxImageEffectPropSequentialRenderStatus"),
    CASE(kOfxImageEffectPropInteractiveRenderStatus, "OfxImageEffectPropInteractiveRenderStatus"),
    CASE(kOfxImageEffectPropProjectSize, "OfxImageEffectPropProjectSize"),
    CASE(kOfxImageEffectPropProjectOffset, "OfxImageEffectPropProjectOffset"),
    CASE(kOfxImageEffectPropProjectExtent, "OfxImageEffectPropProjectExtent"),
    CASE(kOfxImageEffectPropProjectPixelAspectRatio, "OfxImageEffectPropProjectPixelAspectRatio"),
    CASE(kOfxImageEffectInstancePropEffectDuration, "OfxImageEffectInstancePropEffectDuration"),
    CASE(kOfxImageEffectInstancePropSequentialRender, "OfxImageEffectInstancePropSequentialRender"),
    CASE(kOfxImageEffectPropRegionOfDefinition, "OfxImageEffectPropRegionOfDefinition"),
    CASE(kOfxImageEffectPropRegionOfInterest, "OfxImageEffectPropRegionOfInterest"),
    CASE(kOfxImageEffectOutputClipName, "Output"),
    CASE(kOfxImageEffectSimpleSourceClipName, "Source"),
    CASE(kOfxImageEffectTransitionSourceFromClipName, "SourceFrom"),
    CASE(kOfxImageEffectTransitionSourceToClipName, "SourceTo"),
    // depths, components, premultiplication, fields
    CASE(kOfxBitDepthNone, "OfxBitDepthNone"),
    CASE(kOfxBitDepthByte, "OfxBitDepthByte"),
    CASE(kOfxBitDepthShort, "OfxBitDepthShort"),
    CASE(kOfxBitDepthHalf, "OfxBitDepthHalf"),
    CASE(kOfxBitDepthFloat, "OfxBitDepthFloat"),
    CASE(kOfxImageComponentNone, "OfxImageComponentNone"),
    CASE(kOfxImageComponentRGBA, "OfxImageComponentRGBA"),
    CASE(kOfxImageComponentRGB, "OfxImageComponentRGB"),
    CASE(kOfxImageComponentAlpha, "OfxImageComponentAlpha"),
    CASE(kOfxImageComponentYUVA, "OfxImageComponentYUVA"),
    CASE(kOfxImageOpaque, "OfxImageOpaque"),
    CASE(kOfxImagePreMultiplied, "OfxImageAlphaPremultiplied"),
    CASE(kOfxImageUnPreMultiplied, "OfxImageAlphaUnPremultiplied"),
    CASE(kOfxImageFieldNone, "OfxFieldNone"),
    CASE(kOfxImageFieldBoth, "OfxFieldBoth"),
    CASE(kOfxImageFieldLower, "OfxFieldLower"),
    CASE(kOfxImageFieldUpper, "OfxFieldUpper"),
    CASE(kOfxImageFieldSingle, "OfxFieldSingle"),
    CASE(kOfxImageFieldDoubled, "OfxFieldDoubled"),
    // clips and images
    CASE(kOfxImageClipPropOptional, "OfxImageClipPropOptional"),
    CASE(kOfxImageClipPropIsMask, "OfxImageClipPropIsMask"),
    CASE(kOfxImageClipPropFieldExtraction, "OfxImageClipPropFieldExtraction"),
    CASE(kOfxImageClipPropConnected, "OfxImageClipPropConnected"),
    CASE(kOfxImageClipPropUnmappedComponents, "OfxImageClipPropUnmappedComponents"),
    CASE(kOfxImageClipPropUnmappedPixelDepth, "OfxImageClipPropUnmappedPixelDepth"),
    CASE(kOfxImageClipPropFieldOrder, "OfxImageClipPropFieldOrder"),
    CASE(kOfxImageClipPropContinuousSamples, "OfxImageClipPropContinuousSamples"),
    CASE(kOfxImagePropData, "OfxImagePropData"),
    CASE(kOfxImagePropBounds, "OfxImagePropBounds"),
    CASE(kOfxImagePropRegionOfDefinition, "OfxImagePropRegionOfDefinition"),
    CASE(kOfxImagePropRowBytes, "OfxImagePropRowBytes"),
    CASE(kOfxImagePropField, "OfxImagePropField"),
    CASE(kOfxImagePropUniqueIdentifier, "OfxImagePropUniqueIdentifier"),
    CASE(kOfxImagePropPixelAspectRatio, "OfxImagePropPixelAspectRatio"),
    // GPU rendering
    CASE(kOfxImageEffectPropOpenGLRenderSupported, "OfxImageEffectPropOpenGLRenderSupported"),
    CASE(kOfxImageEffectPropOpenGLEnabled, "OfxImageEffectPropOpenGLEnabled"),
    CASE(kOfxImageEffectPropOpenCLRenderSupported, "OfxImageEffectPropOpenCLRenderSupported"),
    CASE(kOfxImageEffectPropOpenCLSupported, "OfxImageEffectPropOpenCLSupported"),
    CASE(kOfxImageEffectPropOpenCLEnabled, "OfxImageEffectPropOpenCLEnabled"),
    CASE(kOfxImageEffectPropOpenCLCommandQueue, "OfxImageEffectPropOpenCLCommandQueue"),
    CASE(kOfxImageEffectPropOpenCLImage, "OfxImageEffectPropOpenCLImage"),
    CASE(kOfxImageEffectPropCudaRenderSupported, "OfxImageEffectPropCudaRenderSupported"),
    CASE(kOfxImageEffectPropCudaEnabled, "OfxImageEffectPropCudaEnabled"),
    CASE(kOfxImageEffectPropCudaStreamSupported, "OfxImageEffectPropCudaStreamSupported"),
    CASE(kOfxImageEffectPropCudaStream, "OfxImageEffectPropCudaStream"),
    CASE(kOfxImageEffectPropMetalRenderSupported, "OfxImageEffectPropMetalRenderSupported"),
    CASE(kOfxImageEffectPropMetalEnabled, "OfxImageEffectPropMetalEnabled"),
    CASE(kOfxImageEffectPropMetalCommandQueue, "OfxImageEffectPropMetalCommandQueue"),
    // parameters
    CASE(kOfxParamTypeInteger, "OfxParamTypeInteger"),
    CASE(kOfxParamTypeDouble, "OfxParamTypeDouble"),
    CASE(kOfxParamTypeBoolean, "OfxParamTypeBoolean"),
    CASE(kOfxParamTypeChoice, "OfxParamTypeChoice"),
    CASE(kOfxParamTypeStrChoice, "OfxParamTypeStrChoice"),
    CASE(kOfxParamTypeRGBA, "OfxParamTypeRGBA"),
    CASE(kOfxParamTypeRGB, "OfxParamTypeRGB"),
    CASE(kOfxParamTypeDouble2D, "OfxParamTypeDouble2D"),
    CASE(kOfxParamTypeInteger2D, "OfxParamTypeInteger2D"),
    CASE(kOfxParamTypeDouble3D, "OfxParamTypeDouble3D"),
    CASE(kOfxParamTypeInteger3D, "OfxParamTypeInteger3D"),
    CASE(kOfxParamTypeString, "OfxParamTypeString"),
    CASE(kOfxParamTypeCustom, "OfxParamTypeCustom"),
    CASE(kOfxParamTypeBytes, "OfxParamTypeBytes"),
    CASE(kOfxParamTypeGroup, "OfxParamTypeGroup"),
    CASE(kOfxParamTypePage, "OfxParamTypePage"),
    CASE(kOfxParamTypePushButton, "OfxParamTypePushButton"),
    CASE(kOfxParamTypeParametric, "OfxParamTypeParametric"),
    CASE(kOfxParamHostPropSupportsCustomAnimation, "OfxParamHostPropSupportsCustomAnimation"),
    CASE(kOfxParamHostPropSupportsStringAnimation, "OfxParamHostPropSupportsStringAnimation"),
    CASE(kOfxParamHostPropSupportsBooleanAnimation, "OfxParamHostPropSupportsBooleanAnimation"),
    CASE(kOfxParamHostPropSupportsChoiceAnimation, "OfxParamHostPropSupportsChoiceAnimation"),
    CASE(kOfxParamHostPropSupportsStrChoice, "OfxParamHostPropSupportsStrChoice"),
    CASE(kOfxParamHostPropSupportsStrChoiceAnimation, "OfxParamHostPropSupportsStrChoiceAnimation"),
    CASE(kOfxParamHostPropSupportsCustomInteract, "OfxParamHostPropSupportsCustomInteract"),
    CASE(kOfxParamHostPropMaxParameters, "OfxParamHostPropMaxParameters"),
    CASE(kOfxParamHostPropMaxPages, "OfxParamHostPropMaxPages"),
    CASE(kOfxParamHostPropPageRowColumnCount, "OfxParamHostPropPageRowColumnCount"),
    CASE(kOfxParamPageSkipRow, "OfxParamPageSkipRow"),
    CASE(kOfxParamPageSkipColumn, "OfxParamPageSkipColumn"),
    CASE(kOfxParamPropType, "OfxParamPropType"),
    CASE(kOfxParamPropScriptName, "OfxParamPropScriptName"),
    CASE(kOfxParamPropHint, "OfxParamPropHint"),
    CASE(kOfxParamPropDefault, "OfxParamPropDefault"),
    CASE(kOfxParamPropAnimates, "OfxParamPropAnimates"),
    CASE(kOfxParamPropIsAnimating, "OfxParamPropIsAnimating"),
    CASE(kOfxParamPropIsAutoKeying, "OfxParamPropIsAutoKeying"),
    CASE(kOfxParamPropPersistant, "OfxParamPropPersistant"),
    CASE(kOfxParamPropEvaluateOnChange, "OfxParamPropEvaluateOnChange"),
    CASE(kOfxParamPropPluginMayWrite, "OfxParamPropPluginMayWrite"),
    CASE(kOfxParamPropCacheInvalidation, "OfxParamPropCacheInvalidation"),
    CASE(kOfxParamPropSecret, "OfxParamPropSecret"),
    CASE(kOfxParamPropEnabled, "OfxParamPropEnabled"),
    CASE(kOfxParamPropParent, "OfxParamPropParent"),
    CASE(kOfxParamPropGroupOpen, "OfxParamPropGroupOpen"),
    CASE(kOfxParamPropCanUndo, "OfxParamPropCanUndo"),
    CASE(kOfxParamPropDataPtr, "OfxParamPropDataPtr"),
    CASE(kOfxParamPropChoiceOption, "OfxParamPropChoiceOption"),
    CASE(kOfxParamPropChoiceOrder, "OfxParamPropChoiceOrder"),
    CASE(kOfxParamPropChoiceEnum, "OfxParamPropChoiceEnum"),
    CASE(kOfxParamPropMin, "OfxParamPropMin"),
    CASE(kOfxParamPropMax, "OfxParamPropMax"),
    CASE(kOfxParamPropDisplayMin, "OfxParamPropDisplayMin"),
    CASE(kOfxParamPropDisplayMax, "OfxParamPropDisplayMax"),
    CASE(kOfxParamPropIncrement, "OfxParamPropIncrement"),
    CASE(kOfxParamPropDigits, "OfxParamPropDigits"),
    CASE(kOfxParamPropDimensionLabel, "OfxParamPropDimensionLabel"),
    CASE(kOfxParamPropPageChild, "OfxParamPropPageChild"),
    CASE(kOfxParamPropStringMode, "OfxParamPropStringMode"),
    CASE(kOfxParamPropDoubleType, "OfxParamPropDoubleType"),
    CASE(kOfxParamDoubleTypePlain, "OfxParamDoubleTypePlain"),
    CASE(kOfxParamDoubleTypeScale, "OfxParamDoubleTypeScale"),
    CASE(kOfxParamDoubleTypeAngle, "OfxParamDoubleTypeAngle"),
    CASE(kOfxParamDoubleTypeTime, "OfxParamDoubleTypeTime"),
    CASE(kOfxParamDoubleTypeAbsoluteTime, "OfxParamDoubleTypeAbsoluteTime"),
    CASE(kOfxParamStringIsSingleLine, "OfxParamStringIsSingleLine"),
    CASE(kOfxParamStringIsMultiLine, "OfxParamStringIsMultiLine"),
    CASE(kOfxParamStringIsFilePath, "OfxParamStringIsFilePath"),
    CASE(kOfxParamStringIsDirectoryPath, "OfxParamStringIsDirectoryPath"),
    CASE(kOfxParamStringIsLabel, "OfxParamStringIsLabel"),
    // messages
    CASE(kOfxMessageFatal, "OfxMessageFatal"),
    CASE(kOfxMessageError, "OfxMessageError"),
    CASE(kOfxMessageWarning, "OfxMessageWarning"),
    CASE(kOfxMessageMessage, "OfxMessageMessage"),
    CASE(kOfxMessageLog, "OfxMessageLog"),
    CASE(kOfxMessageQuestion, "OfxMessageQuestion"),
};
#undef CASE

// Every declared string is compared by content with its documented text. The order of the table
// plays no part.
TEST(OfxApi, NamesAreTheDocumentedStrings) {
  // EXPECT_STREQ compares characters rather than pointers. EXPECT rather than ASSERT keeps the
  // loop going, so one run lists every mismatch, each tagged with the macro's name.
  for (const auto& c : kStrings) EXPECT_STREQ(c.declared, c.documented) << c.macro;
}

// Same shape as the string row, but for integer constants, which are compared by value.
struct IntCase {
  const char* macro;
  int declared;
  int documented;
};
// Same stringizing as in the string table: the first field names the macro and the second takes
// its expanded value.
#define CASE(name, value) IntCase{#name, name, value}
// In this table the status codes run without gaps from 0 to 14, then resume at 1000 for the
// image-format and GPU failures. The plug-in API version sits here as well because it is an
// integer rather than a string.
const IntCase kNumbers[] = {
    CASE(kOfxStatOK, 0),
    CASE(kOfxStatFailed, 1),
    CASE(kOfxStatErrFatal, 2),
    CASE(kOfxStatErrUnknown, 3),
    CASE(kOfxStatErrMissingHostFeature, 4),
    CASE(kOfxStatErrUnsupported, 5),
    CASE(kOfxStatErrExists, 6),
    CASE(kOfxStatErrFormat, 7),
    CASE(kOfxStatErrMemory, 8),
    CASE(kOfxStatErrBadHandle, 9),
    CASE(kOfxStatErrBadIndex, 10),
    CASE(kOfxStatErrValue, 11),
    CASE(kOfxStatReplyYes, 12),
    CASE(kOfxStatReplyNo, 13),
    CASE(kOfxStatReplyDefault, 14),
    CASE(kOfxStatErrImageFormat, 1000),
    CASE(kOfxStatGPUOutOfMemory, 1001),
    CASE(kOfxStatGPURenderFailed, 1002),
    CASE(kOfxImageEffectPluginApiVersion, 1),
};
#undef CASE

// Status numbers cross the boundary between host and plug-in as plain integers, so one wrong value
// would make the two sides read a reply differently.
TEST(OfxApi, StatusCodesAreTheDocumentedNumbers) {
  // Each failure prints the macro's name next to both numbers, which points straight at the
  // definition to correct.
  for (const auto& c : kNumbers) EXPECT_EQ(c.declared, c.documented) << c.macro;
}

// Hosts and plug-ins built by other compilers read these structs: the layout is the LP64 C
// layout of the standard's declarations.
TEST(OfxApi, BinaryLayoutMatchesTheStandard) {
  // The fixed byte counts here assume 8-byte pointers, as LP64 has, while the suite checks below
  // scale with sizeof(void*). Forty-eight bytes is six 8-byte slots, and the offsets below fill
  // them one field, or one pair of fields, at a time.
  EXPECT_EQ(sizeof(OfxPlugin), 48u);
  EXPECT_EQ(offsetof(OfxPlugin, pluginApi), 0u);
  // Eight bytes separate apiVersion from pluginIdentifier, whatever the size of apiVersion itself,
  // which keeps the identifier on an 8-byte boundary.
  EXPECT_EQ(offsetof(OfxPlugin, apiVersion), 8u);
  EXPECT_EQ(offsetof(OfxPlugin, pluginIdentifier), 16u);
  // The two version numbers share the fourth slot, four bytes each, with nothing between them.
  EXPECT_EQ(offsetof(OfxPlugin, pluginVersionMajor), 24u);
  EXPECT_EQ(offsetof(OfxPlugin, pluginVersionMinor), 28u);
  // setHost and mainEntry take the last two slots, so the struct ends exactly at 48 bytes with no
  // tail padding.
  EXPECT_EQ(offsetof(OfxPlugin, setHost), 32u);
  EXPECT_EQ(offsetof(OfxPlugin, mainEntry), 40u);
  // OfxHost has one 8-byte member before fetchSuite, and fetchSuite fills the remaining 8 of its
  // 16 bytes.
  EXPECT_EQ(sizeof(OfxHost), 16u);
  EXPECT_EQ(offsetof(OfxHost, fetchSuite), 8u);
  // These four sizes fix the geometry types as a whole: 16 and 8 bytes match four and two 4-byte
  // integers, and 32 and 16 bytes match four and two doubles. An extra or resized member changes a
  // total and fails here.
  EXPECT_EQ(sizeof(OfxRectI), 16u);
  EXPECT_EQ(sizeof(OfxRectD), 32u);
  EXPECT_EQ(sizeof(OfxPointD), 16u);
  EXPECT_EQ(sizeof(OfxRangeI), 8u);
  // Suites are tables of function pointers in the documented order.
  EXPECT_EQ(sizeof(OfxPropertySuiteV1), 18 * sizeof(void*));
  // Offsets count pointer-sized slots from zero, so propGetPointer is the ninth entry and
  // propGetDimension, at 17, is the last of the 18. These products also take a function pointer to
  // be the size of void*.
  EXPECT_EQ(offsetof(OfxPropertySuiteV1, propGetPointer), 8 * sizeof(void*));
  EXPECT_EQ(offsetof(OfxPropertySuiteV1, propGetDimension), 17 * sizeof(void*));
  // The parameter suite also has 18 entries. Dropping or inserting one ahead of a pinned entry
  // shifts that entry's offset and fails the checks that follow.
  EXPECT_EQ(sizeof(OfxParameterSuiteV1), 18 * sizeof(void*));
  // paramGetValue is the fifth entry.
  EXPECT_EQ(offsetof(OfxParameterSuiteV1, paramGetValue), 4 * sizeof(void*));
  // paramSetValue sits four slots after paramGetValue.
  EXPECT_EQ(offsetof(OfxParameterSuiteV1, paramSetValue), 8 * sizeof(void*));
  // paramEditEnd closes the table, so nothing may follow it.
  EXPECT_EQ(offsetof(OfxParameterSuiteV1, paramEditEnd), 17 * sizeof(void*));
  // The image-effect suite has 13 entries.
  EXPECT_EQ(sizeof(OfxImageEffectSuiteV1), 13 * sizeof(void*));
  // clipGetImage is the sixth entry.
  EXPECT_EQ(offsetof(OfxImageEffectSuiteV1, clipGetImage), 5 * sizeof(void*));
  // abort is the ninth entry, leaving four entries after it.
  EXPECT_EQ(offsetof(OfxImageEffectSuiteV1, abort), 8 * sizeof(void*));
  // Version 1 of the message suite is a single slot.
  EXPECT_EQ(sizeof(OfxMessageSuiteV1), 1 * sizeof(void*));
  // Version 2 has three slots and is checked as a struct of its own, separate from version 1.
  EXPECT_EQ(sizeof(OfxMessageSuiteV2), 3 * sizeof(void*));
  // The memory suite has two slots.
  EXPECT_EQ(sizeof(OfxMemorySuiteV1), 2 * sizeof(void*));
  // The multi-thread suite has nine slots.
  EXPECT_EQ(sizeof(OfxMultiThreadSuiteV1), 9 * sizeof(void*));
  // mutexCreate is its fifth entry, which fixes how many functions come before the mutex group.
  EXPECT_EQ(offsetof(OfxMultiThreadSuiteV1, mutexCreate), 4 * sizeof(void*));
}

}  // namespace
