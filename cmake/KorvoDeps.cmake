# Every outside library the build uses; scripts/install-deps installs their Debian packages.
find_package(Threads REQUIRED)
find_package(Eigen3 3.3 REQUIRED NO_MODULE)
find_package(Qhull REQUIRED)
find_package(TIFF REQUIRED)
find_package(JPEG REQUIRED)
find_package(PNG REQUIRED)
find_package(ZLIB REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)

find_path(UMFPACK_INCLUDE_DIR umfpack.h PATH_SUFFIXES suitesparse REQUIRED)
find_library(UMFPACK_LIB umfpack REQUIRED)
# The three-dimensional force inference's rank-revealing sparse QR (SuiteSparseQR, with CHOLMOD).
find_library(SPQR_LIB spqr REQUIRED)
find_library(CHOLMOD_LIB cholmod REQUIRED)
find_library(AMD_LIB amd REQUIRED)
find_library(COLAMD_LIB colamd REQUIRED)
find_library(SSCONFIG_LIB suitesparseconfig REQUIRED)
find_library(OPENBLAS_LIB openblas REQUIRED)
find_library(LAPACK_LIB lapack)
# The step's sparse solvers: Debian's sequential MUMPS (symmetric systems, package
# libmumps-seq-dev) with a METIS ordering (libmetis-dev), and UMFPACK (general systems).
find_path(MUMPS_INCLUDE_DIR dmumps_c.h REQUIRED)
find_library(DMUMPS_SEQ_LIB dmumps_seq REQUIRED)
find_library(MUMPS_COMMON_SEQ_LIB mumps_common_seq REQUIRED)
find_library(MUMPS_PORD_SEQ_LIB pord_seq REQUIRED)
find_library(MUMPS_MPISEQ_LIB mpiseq_seq REQUIRED)
find_path(METIS_INCLUDE_DIR metis.h REQUIRED)
find_library(METIS_LIB metis REQUIRED)
add_library(korvo_sparse_solvers INTERFACE)
target_include_directories(korvo_sparse_solvers INTERFACE ${UMFPACK_INCLUDE_DIR} ${MUMPS_INCLUDE_DIR} ${METIS_INCLUDE_DIR})
target_link_libraries(korvo_sparse_solvers INTERFACE ${DMUMPS_SEQ_LIB} ${MUMPS_COMMON_SEQ_LIB} ${MUMPS_PORD_SEQ_LIB}
  ${MUMPS_MPISEQ_LIB} ${METIS_LIB} ${UMFPACK_LIB} ${SPQR_LIB} ${CHOLMOD_LIB} ${AMD_LIB} ${COLAMD_LIB} ${SSCONFIG_LIB} ${OPENBLAS_LIB})
set(KORVO_SPARSE_SOLVERS korvo_sparse_solvers)

find_path(XLSXWRITER_INCLUDE_DIR xlsxwriter.h REQUIRED)
find_library(XLSXWRITER_LIB xlsxwriter REQUIRED)
add_library(korvo_xlsxwriter INTERFACE)
target_include_directories(korvo_xlsxwriter INTERFACE ${XLSXWRITER_INCLUDE_DIR})
target_link_libraries(korvo_xlsxwriter INTERFACE ${XLSXWRITER_LIB})
set(KORVO_XLSXWRITER korvo_xlsxwriter)

find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Svg PrintSupport)
