# The BASIC loader at the head of every Tessellon tape. It runs by itself
# after LOAD "", loads the screen that follows it on the tape and keeps it
# shown until a key is pressed.
#
# Line 10: black border, paper and ink; 23624 (BORDCR) holds the colours of
# the two bottom lines, made black on black so that the "Bytes: Screen"
# message the ROM prints on finding the screen's header stays unseen. The
# screen then loads over it.
# Line 30: waits for a key with nothing printed, so the whole picture stays.
# Line 40: back to the usual colours before the program's report appears.
10 BORDER 0: PAPER 0: INK 0: POKE 23624,0: CLS
20 LOAD "" SCREEN$
30 PAUSE 0
40 BORDER 7: PAPER 7: INK 0: CLS
