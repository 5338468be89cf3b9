/*
 * Rebuilds program texts from the embedded piece tables: each stage program is its listed pieces
 * joined in order, hashed with FNV-1a. stage_programs builds every program once and attaches each
 * kernel name to the program it belongs to. stage_program_for finds a kernel's entry in the
 * name-sorted kernel table and returns that program from the same list.
 */
#include "gpu/KernelSource.h"

#include <algorithm>
#include <cstring>

#include "common/Fnv1a.h"
#include "gpu/KernelSourceData.h"

namespace tessaran {

namespace {

// Each entry of the program's run in kPieceLists is a piece number; its offset and size cut a span
// of the shared text, so a piece used by several programs is stored once.
std::string assemble(const generated::StageProgram& program) {
  std::string text;
  for (std::uint32_t i = 0; i < program.piece_count; ++i) {
    const generated::SourcePiece& piece = generated::kSourcePieces[generated::kPieceLists[program.first_piece + i]];
    text.append(reinterpret_cast<const char*>(generated::kSourcePieceText) + piece.offset, piece.size);
  }
  return text;
}

ProgramSource make_source(const generated::StageProgram& program) {
  ProgramSource source;
  source.name = program.name;
  source.text = assemble(program);
  source.hash = fnv1a_64(source.text);
  return source;
}

}  // namespace

const std::vector<ProgramSource>& stage_programs() {
  // Put together once, on first use, and never destroyed: late unloads may still ask.
  static const std::vector<ProgramSource>* programs = [] {
    auto* list = new std::vector<ProgramSource>();
    list->reserve(generated::kStageProgramCount);
    for (std::size_t i = 0; i < generated::kStageProgramCount; ++i) {
      list->push_back(make_source(generated::kStagePrograms[i]));
    }
    for (std::size_t i = 0; i < generated::kKernelStageCount; ++i) {
      (*list)[generated::kKernelStages[i].program].kernels.emplace_back(generated::kKernelStages[i].kernel_name);
    }
    return list;
  }();
  return *programs;
}

const ProgramSource* stage_program_for(std::string_view kernel_name) {
  const generated::KernelStage* begin = generated::kKernelStages;
  const generated::KernelStage* end = begin + generated::kKernelStageCount;
  // lower_bound relies on kKernelStages being sorted by name; the exact comparison after it turns
  // a near miss into nullptr.
  const auto* it = std::lower_bound(begin, end, kernel_name, [](const generated::KernelStage& entry,
                                                                std::string_view name) {
    return std::string_view(entry.kernel_name) < name;
  });
  if (it == end || std::string_view(it->kernel_name) != kernel_name) return nullptr;
  return &stage_programs()[it->program];
}

std::uint64_t get_kernel_source(std::string& text) {
  static const std::string* whole = new std::string(assemble(generated::kWholeProgram));
  // Hashed once: the text never changes while the module is loaded.
  static const std::uint64_t hash = fnv1a_64(*whole);
  // The cached text is copied into the caller's string on every call.
  text = *whole;
  return hash;
}

std::string get_lib_path() { return {}; }

}  // namespace tessaran
