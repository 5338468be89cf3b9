#pragma once
// JSON form of every State record, for the cereal JSON archives only. Members are written in
// the documented key order (which often differs from the record order); keys added by later
// record versions are read only when the object's version has them. Only value, min and max
// of a controllable value are written; the working range never leaves the program.
#include <cstdint>

#include "framework/states/State.h"
#include "framework/states/json/CerealJson.h"

namespace tessaran::states {

using JsonOut = cereal::JSONOutputArchive;
using JsonIn = cereal::JSONInputArchive;

// Plain objects without a version member.
void save(JsonOut& ar, const RangedValue& v);
void load(JsonIn& ar, RangedValue& v);
void save(JsonOut& ar, const RangedTriple& v);
void load(JsonIn& ar, RangedTriple& v);
void save(JsonOut& ar, const CLutFile& f);
void load(JsonIn& ar, CLutFile& f);
void save(JsonOut& ar, const Grain::CanvasSize& c);
void load(JsonIn& ar, Grain::CanvasSize& c);
void save(JsonOut& ar, const MaskView& m);
void load(JsonIn& ar, MaskView& m);
void save(JsonOut& ar, const Halation::Exposure& e);
void load(JsonIn& ar, Halation::Exposure& e);
void save(JsonOut& ar, const Bloom::EdgesMask& e);
void load(JsonIn& ar, Bloom::EdgesMask& e);
void save(JsonOut& ar, const Bloom::Emitter& e);
void load(JsonIn& ar, Bloom::Emitter& e);
void save(JsonOut& ar, const Bloom::InverseMask& m);
void load(JsonIn& ar, Bloom::InverseMask& m);
void save(JsonOut& ar, const Vignette::Position& p);
void load(JsonIn& ar, Vignette::Position& p);
void save(JsonOut& ar, const Vignette::Coord& c);
void load(JsonIn& ar, Vignette::Coord& c);

// Versioned objects: the first object of each type in a document carries "cereal_class_version".
#define TESSARAN_STATE_JSON(Type)                               \
  void save(JsonOut& ar, const Type& r, std::uint32_t version); \
  void load(JsonIn& ar, Type& r, std::uint32_t version);
TESSARAN_STATE_JSON(Input)
TESSARAN_STATE_JSON(Camera)
TESSARAN_STATE_JSON(Camera::Exposure)
TESSARAN_STATE_JSON(CAReduction)
TESSARAN_STATE_JSON(WhiteBalance)
TESSARAN_STATE_JSON(Developer)
TESSARAN_STATE_JSON(FilmProfile)
TESSARAN_STATE_JSON(Expand)
TESSARAN_STATE_JSON(Cut)
TESSARAN_STATE_JSON(Print)
TESSARAN_STATE_JSON(ColorHead)
TESSARAN_STATE_JSON(ColorHead::Blending)
TESSARAN_STATE_JSON(SplitToning)
TESSARAN_STATE_JSON(FilmCompression)
TESSARAN_STATE_JSON(Grain)
TESSARAN_STATE_JSON(Halation)
TESSARAN_STATE_JSON(Bloom)
TESSARAN_STATE_JSON(Vignette)
TESSARAN_STATE_JSON(FilmBreath)
TESSARAN_STATE_JSON(TimeCurve)
TESSARAN_STATE_JSON(GateWeave)
TESSARAN_STATE_JSON(FilmDamage)
TESSARAN_STATE_JSON(PatchState)
TESSARAN_STATE_JSON(Overscan)
TESSARAN_STATE_JSON(Output)
TESSARAN_STATE_JSON(FalseColors)
TESSARAN_STATE_JSON(ClippingColors)
TESSARAN_STATE_JSON(Export)
#undef TESSARAN_STATE_JSON

}  // namespace tessaran::states

namespace tessaran {
void save(states::JsonOut& ar, const State& s, std::uint32_t version);
void load(states::JsonIn& ar, State& s, std::uint32_t version);
}  // namespace tessaran

// Record versions, fixed per type for the whole program.
CEREAL_CLASS_VERSION(tessaran::State, 8)
CEREAL_CLASS_VERSION(tessaran::states::Input, 8)
CEREAL_CLASS_VERSION(tessaran::states::Camera, 2)
CEREAL_CLASS_VERSION(tessaran::states::Camera::Exposure, 0)
CEREAL_CLASS_VERSION(tessaran::states::CAReduction, 1)
CEREAL_CLASS_VERSION(tessaran::states::WhiteBalance, 1)
CEREAL_CLASS_VERSION(tessaran::states::Developer, 2)
CEREAL_CLASS_VERSION(tessaran::states::FilmProfile, 3)
CEREAL_CLASS_VERSION(tessaran::states::Expand, 2)
CEREAL_CLASS_VERSION(tessaran::states::Cut, 1)
CEREAL_CLASS_VERSION(tessaran::states::Print, 5)
CEREAL_CLASS_VERSION(tessaran::states::ColorHead, 2)
CEREAL_CLASS_VERSION(tessaran::states::ColorHead::Blending, 0)
CEREAL_CLASS_VERSION(tessaran::states::SplitToning, 2)
CEREAL_CLASS_VERSION(tessaran::states::FilmCompression, 1)
CEREAL_CLASS_VERSION(tessaran::states::Grain, 5)
CEREAL_CLASS_VERSION(tessaran::states::Halation, 3)
CEREAL_CLASS_VERSION(tessaran::states::Bloom, 2)
CEREAL_CLASS_VERSION(tessaran::states::Vignette, 2)
CEREAL_CLASS_VERSION(tessaran::states::FilmBreath, 2)
CEREAL_CLASS_VERSION(tessaran::states::TimeCurve, 0)
CEREAL_CLASS_VERSION(tessaran::states::GateWeave, 2)
CEREAL_CLASS_VERSION(tessaran::states::FilmDamage, 3)
CEREAL_CLASS_VERSION(tessaran::states::PatchState, 2)
CEREAL_CLASS_VERSION(tessaran::states::Overscan, 2)
CEREAL_CLASS_VERSION(tessaran::states::Output, 4)
CEREAL_CLASS_VERSION(tessaran::states::FalseColors, 3)
CEREAL_CLASS_VERSION(tessaran::states::ClippingColors, 1)
CEREAL_CLASS_VERSION(tessaran::states::Export, 4)
