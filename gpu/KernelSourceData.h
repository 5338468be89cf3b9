#pragma once
// The layout of the embedded kernel sources as cmake/gpu_join_kernels.py writes them: every
// piece of text once, and each program as a run of piece numbers.
#include <cstddef>
#include <cstdint>

namespace tessaran::generated {

struct SourcePiece {
  std::uint32_t offset;  // into kSourcePieceText
  std::uint32_t size;
};

struct StageProgram {
  const char* name;  // the kernel file the program is made from
  std::uint32_t first_piece;  // into kPieceLists
  std::uint32_t piece_count;
};

struct KernelStage {
  const char* kernel_name;
  std::uint32_t program;  // into kStagePrograms
};

extern const unsigned char kSourcePieceText[];
extern const SourcePiece kSourcePieces[];
extern const std::size_t kSourcePieceCount;
extern const std::uint32_t kPieceLists[];
extern const StageProgram kStagePrograms[];
extern const std::size_t kStageProgramCount;
extern const StageProgram kWholeProgram;
extern const KernelStage kKernelStages[];  // sorted by kernel name
extern const std::size_t kKernelStageCount;

}  // namespace tessaran::generated
