# Armadillo is used header-only (ARMA_DONT_USE_WRAPPER): its norms, products and solvers call
# BLAS and LAPACK directly, so the core library links them itself.
find_package(BLAS REQUIRED)
find_package(LAPACK REQUIRED)
target_link_libraries(tessaran_core PUBLIC ${LAPACK_LIBRARIES} ${BLAS_LIBRARIES})
