#!/bin/sh
# Draws the front end's pictures (16 x 16 PNGs) with ImageMagick: the status
# pictures, the client-application marks and the watch-folder picture in its
# normal and dark-theme forms. Run from this folder; the results are
# committed beside it.
set -e
draw() { # name background foreground drawing
    convert -size 16x16 xc:none -fill "$2" -stroke "$3" -strokewidth 1 -draw "$4" \
        -define png:exclude-chunks=date,time "PNG32:$1.png"
}
draw Encoding_Done '#2e9e44' '#1d6b2d' 'circle 8,8 8,1'
draw Encoding_error '#d23a2a' '#8e2016' 'circle 8,8 8,1'
draw Encoding_Stopped '#e0a020' '#9a6c10' 'rectangle 2,2 13,13'
draw CWL_AppIcon '#3a6fd2' '#234a90' 'roundrectangle 1,1 14,14 3,3'
draw KF_AppIcon '#8a4fd2' '#5c2f96' 'roundrectangle 1,1 14,14 3,3'
draw Discwell_AppIcon '#2aa8b8' '#1a7480' 'circle 8,8 8,1'
draw P_DropScanner_Sm_N '#c89a3c' '#7d5c1c' 'polygon 1,4 6,4 7,6 14,6 14,13 1,13'
draw P_DropScanner_Sm_N_D '#e8c26a' '#b08a3a' 'polygon 1,4 6,4 7,6 14,6 14,13 1,13'
# The metadata page's delete buttons: normal and rollover, light and dark.
draw P_DELETE_SM_N '#9a9a9a' '#5a5a5a' 'rectangle 4,4 11,13'
draw P_DELETE_SM_R '#d23a2a' '#8e2016' 'rectangle 4,4 11,13'
draw P_DELETE_SM_N_D '#c8c8c8' '#8a8a8a' 'rectangle 4,4 11,13'
draw P_DELETE_SM_R_D '#f05a4a' '#b04036' 'rectangle 4,4 11,13'
