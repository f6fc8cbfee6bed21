# The receive journal and the arrival times kept beside a saved file.
analyzer_test(tst_receivejournal storage core)
analyzer_test(tst_timesfile hexview core)
analyzer_test(tst_capturejournal app)
