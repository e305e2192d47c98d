# The tests that take longest, with their seconds under the sanitizers (.ci/run). CTest starts
# the tests of higher cost first, so that none of these is left to end a parallel run alone.
# Once a build folder has run its tests, CTest's own record of their times takes over.
# The tests on an X server of their own stay out (TERVAN_SCREEN_TESTS_FIRST in CMakeLists.txt).
#
# CTest reads this file after it has listed the GoogleTest cases, which exist only then.
set(tervan_test_costs
  ScpiLinkFaults.CutShortSaysWhy 150
  ScpiLinkFaults.EveryLinkEndLeadsToItsRenewal 140
  FilesDialog.TwoThousandRandomPresses 98
  ValuesFromEveryPoint.PassNeedsEveryPointUnderTheLine 45
  ValuesFromEveryPoint.GatedValuesHoldDataOnlyOverAWholeSweep 35
  SystemDialogRows.TwoThousandRandomPresses 75
  ServiceMenu.TwoThousandRandomPresses 46
  FileReadersRefuseEveryCut.EveryKindTheProgramReads 45
  FreqOffsetDialog.TwoThousandRandomPresses 35
  LinkComesBackWhenTimersFireEarly.AfterASilentInstrument 30
  ScpiLinkFaults.LinkComesBackAfterTransferErrors 35
  ScpiLinkFaults.PowerMeterPassesResetThePause 30
  EcalFlashFuzz.EveryBitFlipFails 27
  SettingsStore.SurvivesHostileFiles 27
  ChannelsDialog.TwoThousandRandomPresses 26
  LinkComesBackWhenTimersFireEarly.AfterPointsLostInEveryPass 24
  CalKitsFile.CutFileIsRefusedAndTheKitKept 22
  LanguageStart.RussianUnlessTheUserAsksForEnglish 17
  EcalInProgram.ModuleFoundCalibratesAndGoesAway 17
  StateFileNames.AStateNamingAFileElsewhereNeverWritesIt 16
  CalDialogRulesSystem.PowerRowShowsTheSquaresOfTheCalibrationInForce 15
  Codec.DecodesA50MegabyteLine 14
  ScpiRepliesStreamBounded.ALineOfArrayQueriesSendsItsRepliesAsTheyAreMade 14
  DocxReport.UnusableTemplatesAreRefused 13
  HostileStateRecall.NothingOutsideTheDataRootIsWrittenOrCreated 12
  EcalFlashFuzz.RandomBytesAndRandomFieldsWithGoodCrc 12
  MemIniFile.IniRoundTripLoadSaveLoadKeepsTheContent 12
  ScpiStress.ManyClientsAtOnceEachGetTheirRepliesInOrder 11
  FixtParam.HugeLinesRandomBytesAndNul 10)

list(LENGTH tervan_test_costs tervan_n)
math(EXPR tervan_last "${tervan_n} - 1")
foreach(i RANGE 0 ${tervan_last} 2)
  math(EXPR j "${i} + 1")
  list(GET tervan_test_costs ${i} tervan_name)
  list(GET tervan_test_costs ${j} tervan_cost)
  # A name CTest does not know (a folder whose tests are not built) is passed over.
  set_tests_properties(${tervan_name} PROPERTIES COST ${tervan_cost})
  # The longest ones run beside every other test at the start of a sanitizer run on a machine
  # of few cores, and took over four times their time alone there: their bound only ends a hang.
  if(tervan_cost GREATER 37)
    math(EXPR tervan_timeout "${tervan_cost} * 8")
    set_tests_properties(${tervan_name} PROPERTIES TIMEOUT ${tervan_timeout})
  endif()
endforeach()
