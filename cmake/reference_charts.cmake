# The 140-patch colour chart: the rows the system does not carry as literals come from the
# target's packaged description (Debian argyll-ref), converted to L*a*b* at build time into
# ${CMAKE_BINARY_DIR}/generated/ColorChartSg140.inc, which framework/assets/ColorCharts.cpp
# includes. The description is read where the package installs it; it is never copied into the
# source tree.
set(TESSARAN_SG140_DESCRIPTION /usr/share/color/argyll/ref/ColorCheckerSG.ti2
    CACHE FILEPATH "ColorCheckerSG.ti2 of the argyll-ref package")
if(NOT EXISTS ${TESSARAN_SG140_DESCRIPTION})
  message(FATAL_ERROR "${TESSARAN_SG140_DESCRIPTION} not found: install the Debian package argyll-ref "
                      "(scripts/install-deps.sh) or set TESSARAN_SG140_DESCRIPTION")
endif()

add_executable(tessaran_color_chart_generator ${CMAKE_SOURCE_DIR}/tools/color_charts/ColorChartGenerator.cpp)
tessaran_build_tool(tessaran_color_chart_generator)

set(TESSARAN_SG140_TABLE ${CMAKE_BINARY_DIR}/generated/ColorChartSg140.inc)
add_custom_command(
  OUTPUT ${TESSARAN_SG140_TABLE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND tessaran_color_chart_generator ${TESSARAN_SG140_DESCRIPTION} ${TESSARAN_SG140_TABLE}
  DEPENDS tessaran_color_chart_generator ${TESSARAN_SG140_DESCRIPTION}
  COMMENT "Converting the 140-patch chart description to L*a*b*"
  VERBATIM)
target_sources(tessaran_core PRIVATE ${TESSARAN_SG140_TABLE})
