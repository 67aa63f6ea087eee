# The window and the program. Included from tests/CMakeLists.txt.
if(NOT QUORVANE_WITH_QT)
  return()
endif()
find_package(Qt6 REQUIRED COMPONENTS Widgets Test)

# In-process, on Qt's offscreen platform (the test programs take it unless QT_QPA_PLATFORM says
# otherwise): start-up order, composition, blink, repaints, error box. A discovered test takes
# one variable of ENVIRONMENT only: this CMake writes a list's later entries as properties of
# their own, so the density's variable is the one given.
# Each test's limit in CTest is a hang guard for a busy machine (a sanitizer build, two jobs on
# two loaded cores), some ten times what a test takes there.
set(WindowTestSeconds 300)
# The main of the in-process window tests, with the application object.
add_library(qt_test_main STATIC support/QtTestMain.cpp)
target_link_libraries(qt_test_main PUBLIC platform_widgets GTest::gtest)

add_executable(window_tests WindowTest.cpp)
target_link_libraries(window_tests PRIVATE mainform qt_test_main Qt6::Widgets Qt6::Test GTest::gtest)
add_dependencies(window_tests oscfnt10 quorvane)
gtest_discover_tests(window_tests ${TestDiscovery}
  PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT ${WindowTestSeconds})
# The glass on a screen of twice the density (192 dots per inch): the window twice the size,
# every LCD pixel 2 x 2 device pixels.
gtest_discover_tests(window_tests ${TestDiscovery} TEST_PREFIX "dense."
  TEST_FILTER "QuietForm1.*"
  PROPERTIES ENVIRONMENT "QT_FONT_DPI=192" TIMEOUT ${WindowTestSeconds})
# The glass at the other densities of the table, 1.25, 1.5, 1.75 and 3 times 96 dots per inch
# (1 and 2 run above).
foreach(dpi 120 144 168 288)
  gtest_discover_tests(window_tests ${TestDiscovery} TEST_PREFIX "dpi${dpi}."
    TEST_FILTER "QuietForm1.GlassIsPixelExactInDevicePixelsAtAnyDensity"
    PROPERTIES ENVIRONMENT "QT_FONT_DPI=${dpi}" TIMEOUT ${WindowTestSeconds})
endforeach()
# The same ratios set by hand, as desktops with fractional scaling set them, which Qt does not
# round: each rounded likewise (1.25 to 1, 1.5 and 1.75 to 2); and a factor for the one screen.
foreach(factor 1.25 1.5 1.75 2 3)
  gtest_discover_tests(window_tests ${TestDiscovery} TEST_PREFIX "scale${factor}."
    TEST_FILTER "QuietForm1.GlassIsPixelExactInDevicePixelsAtAnyDensity"
    PROPERTIES ENVIRONMENT "QT_SCALE_FACTOR=${factor}" TIMEOUT ${WindowTestSeconds})
endforeach()
gtest_discover_tests(window_tests ${TestDiscovery} TEST_PREFIX "screenscale1.5."
  TEST_FILTER "QuietForm1.GlassIsPixelExactInDevicePixelsAtAnyDensity"
  PROPERTIES ENVIRONMENT "QT_SCREEN_SCALE_FACTORS=1.5" TIMEOUT ${WindowTestSeconds})


# The system tests' one clean-up (support/XSession.sh) ends all a failing test started; no display.
add_test(NAME system_test_cleanup COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/XSessionCleanupTest.sh)

# The real program from outside, on a virtual X display with a window manager: start-up
# picture, minimise, maximise, resize, close, and starts with a faulty font; then the installed
# launcher, from a staged install of the program's package (made before the test and removed
# after it), started as a user starts it. Skips (77) when the X tools are missing.
if(TARGET quorvane-snap)
  set(Stage ${CMAKE_CURRENT_BINARY_DIR}/stage)
  add_test(NAME stage_program_install
    COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --prefix ${Stage}/usr --component program)
  set_tests_properties(stage_program_install PROPERTIES FIXTURES_SETUP staged_program TIMEOUT ${WindowTestSeconds})
  add_test(NAME unstage_program_install COMMAND ${CMAKE_COMMAND} -E rm -rf ${Stage})
  set_tests_properties(unstage_program_install PROPERTIES FIXTURES_CLEANUP staged_program)
  add_test(NAME window_system
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/WindowSystemTest.sh ${ToolPaths} ${Stage}/usr/bin/quorvane)
  set_tests_properties(window_system PROPERTIES TIMEOUT 1200 SKIP_RETURN_CODE 77 FIXTURES_REQUIRED staged_program)
endif()

# quorvane-view's window in-process: stepping, zoom, status line, live input, saving.
if(TARGET viewer)
  add_executable(viewer_tests ViewerTest.cpp ViewerStreamTest.cpp)
  target_link_libraries(viewer_tests PRIVATE viewer quorvane_version qt_test_main Qt6::Test GTest::gtest)
  add_dependencies(viewer_tests quorvane-view quorvane-snap)
  # The memory tests feed a fixed amount, hundreds of megabytes, however long that takes: a
  # limit of their own, for a slow machine.
  set(FixedFeedTests
    "Viewer.StaysWithinItsMemoryBudget:ViewerCommandLine.KeepsACaptureWithinItsMemoryBudget:LiveCaptureProgram.HoldsItsMemoryOnAnEndlessStream")
  gtest_discover_tests(viewer_tests ${TestDiscovery} TEST_PREFIX "viewer." TEST_FILTER "-${FixedFeedTests}"
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT ${WindowTestSeconds})
  gtest_discover_tests(viewer_tests ${TestDiscovery} TEST_PREFIX "viewer." TEST_FILTER "${FixedFeedTests}"
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 1800)
  foreach(dpi 120 144 168 192 288)
    gtest_discover_tests(viewer_tests ${TestDiscovery} TEST_PREFIX "viewer.dpi${dpi}."
      TEST_FILTER "Viewer.Density*:Viewer.Zooms*"
      PROPERTIES ENVIRONMENT "QT_FONT_DPI=${dpi}" TIMEOUT ${WindowTestSeconds})
  endforeach()
  foreach(factor 1.25 1.5 1.75 2 3)
    gtest_discover_tests(viewer_tests ${TestDiscovery} TEST_PREFIX "viewer.scale${factor}."
      TEST_FILTER "Viewer.Density*:Viewer.Zooms*"
      PROPERTIES ENVIRONMENT "QT_SCALE_FACTOR=${factor}" TIMEOUT ${WindowTestSeconds})
  endforeach()
  gtest_discover_tests(viewer_tests ${TestDiscovery} TEST_PREFIX "viewer.screenscale1.5."
    TEST_FILTER "Viewer.Density*:Viewer.Zooms*"
    PROPERTIES ENVIRONMENT "QT_SCREEN_SCALE_FACTORS=1.5" TIMEOUT ${WindowTestSeconds})
endif()

# quorvane-view from outside on a virtual X display: the example's trace piped in live, the
# window's glass against quorvane-snap --replay of the same trace. Skips (77) without X tools.
if(TARGET quorvane-view AND TARGET boot-screen)
  add_test(NAME viewer_system
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/ViewerSystemTest.sh ${ToolPaths})
  set_tests_properties(viewer_system PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77)
endif()
