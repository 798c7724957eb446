#!/bin/sh
# Transcribes every recording named in recordings.txt with a job array of four
# tasks. Slurm gives each its SLURM_ARRAY_TASK_ID (0 to 3), and --shard turns
# it into that task's share of the list: the recordings at positions I, I+4,
# I+8, ... The number of shares is fixed here, not taken from the array Slurm
# runs (SLURM_ARRAY_TASK_COUNT), so that a task submitted again on its own
# takes the same share as before: keep SHARDS and --array below alike.
#
# Submit it from the folder holding recordings.txt (one path a line, relative
# to that folder); the transcripts go to transcripts/ there:
#   sbatch /path/to/deploy/slurm/parlune-transcribe.sbatch
# To redo tasks that failed, submit just them; --skip-existing leaves out the
# recordings they had already finished:
#   sbatch --array=2 /path/to/deploy/slurm/parlune-transcribe.sbatch
#   sbatch --array=1,3 /path/to/deploy/slurm/parlune-transcribe.sbatch
#SBATCH --job-name=parlune-transcribe
#SBATCH --array=0-3
#SBATCH --cpus-per-task=4
#SBATCH --mem=4G
#SBATCH --time=12:00:00
#SBATCH --output=parlune-transcribe-%A_%a.log

SHARDS=4

# The model is named, not left to the default of whoever submits: every task,
# also one submitted again later, writes with the same model.
exec parlune-cli transcribe -q \
    --files-from recordings.txt --skip-existing \
    --shard $((SLURM_ARRAY_TASK_ID+1))/$SHARDS \
    --model base-q5_1 \
    -t "${SLURM_CPUS_PER_TASK:-4}" -f txt,srt,json -o transcripts
