# Read by ctest (each module's test folder includes it after its discovered tests). The tests below take
# seconds under the sanitizers; their COST makes ctest start them first, so that they run beside the
# short ones instead of holding up the end of a parallel run. ctest keeps every test's time after a run
# in a build folder and uses that from then on: this list serves the first run, in a fresh clone (CI's).
# A test missing here is only started in name order; a name that no longer exists is skipped.
# Seconds are those of one test under the ci preset on an idle core, roughly.
foreach(_qv_entry
    "geom_tests.Pathfinder.GridRectanglesAgreeWithCellCounts 30"
    "compose_tests.Cache.MemoryStaysFlatOverManySmallEdits 12"
    "engine_tests.FileDocuments.HostileFilesAreRefusedOnEveryRoad 14"
    "engine_tests.DocumentFontsTest.LoadsTheFacesFcScanFinds 10"
    "engine_tests.FileBase64.AgreesWithCoreutilsAndPython 8"
    "base_tests.JsonValue.DeepTreesAreCopiedComparedAndDestroyedWithoutRecursion 12"
    "compose_tests.Bidi.AgreesWithBidiCharacterTest 12"
    "doc_tests.ItemHit.AgreesWithCairoOnRandomPathsAndNestedGroups 11"
    "doc_tests.Item.HundredThousandDeepGroupIsHandledWithoutRecursion 11"
    "compose_tests.Cache.PruningKeepsRecentlyUsedEntries 9"
    "base_tests.Heap.PreferHugePagesOnceThenAllocatesAsBefore 9"
    "render_tests.DrawItem.NestingStopsAtTheDocumentModelsLimit 6"
    "geom_tests.Stroke.CurvedOutlineStaysHalfTheWidthAway 6"
    "geom_tests.StrokeStyleStripes.CurvesAndCurvedCorners 6"
    "compose_tests.ComposeStory.RandomLayoutsEnd 5"
    "geom_tests.Pathfinder.Areas 5"
    "doc_tests.AttrViews.RandomFiniteSetsReadBackEqual 5"
    "color_tests.OutputProfile.GhostscriptSeparatesWithIt 5"
    "color_tests.Proofing.PressProofs 5"
    "geom_tests.Trace.LongOutline 4"
    "color_tests.OutputProfile.DeviceToPcsTableSamplesThePressModel 4"
    "engine_tests.PlaceText.AutoflowsAMegabyte 4"
    "engine_tests.ObjectLimits.GroupsNestedDeepGoThroughTheCommands 5"
    "engine_tests.ObjectLimits.HundredThousandIds 3"
    "engine_tests.ClipDoc.MemberOfAVeryDeepGroup 6"
    "engine_tests.LayoutLarge.LongListsAndABigSpread 7"
    "engine_tests.AnchoredLarge.DeepGroupAndHugeNumbers 5"
    "engine_tests.EditPasteArguments.WrongKindsChangeNothing 5"
    "engine_tests.EditPasteLarge.ManyItemsAndManyNotes 4"
    "engine_tests.LayoutEditArguments.WrongKindsChangeNothing 4"
    "engine_tests.TableConvertFromText.DebianCsvAgainstPythonAndLibreOffice 8"
    "engine_tests.TableArguments.WrongKindsChangeNothing 6"
    "color_tests.OutputProfile.MadeOnceWhoeverAsksFirst 4"
    "color_tests.OutputProfile.TransiccConvertsWithIt 4"
    "color_tests.OutputProfile.HeaderAndTagsAsLittleCmsReadsThem 4"
    "color_tests.OutputProfile.LittleCmsConvertsThroughBothTables 3"
    "doc_tests.AttrOps.ApplyingADeltaReproducesItsTarget 3"
    "format_tests.ItemJson.HundredThousandSiblings 2"
    "engine_tests.PlaceText.PlacesTheLicenceTextsWithAutoflow 3")
  string(REPLACE " " ";" _qv_entry "${_qv_entry}")
  list(GET _qv_entry 0 _qv_name)
  list(GET _qv_entry 1 _qv_cost)
  # ctest knows no `if(TEST)`: a test exists when the list its binary's discovery left
  # (<binary>_TESTS) names it.
  string(REGEX REPLACE "\\..*" "" _qv_binary "${_qv_name}")
  list(FIND ${_qv_binary}_TESTS "${_qv_name}" _qv_at)
  if(NOT _qv_at EQUAL -1)
    set_tests_properties(${_qv_name} PROPERTIES COST ${_qv_cost})
  endif()
endforeach()
